// What powercfg prints in each display language the simulator offers, in Windows' own words.
#include "platform/sim/tools/powercfg_texts.h"

namespace sim {
namespace {

// Settings: hard disk off, wireless power saving, sleep, hibernate, USB selective suspend,
// link state power management, processor decrease threshold, minimum and maximum state,
// display off.
constexpr PowerTexts kEnglish = {
    ": ",
    {"Power Scheme GUID", "GUID Alias", "Subgroup GUID", "Power Setting GUID",
     "Possible Setting Index", "Possible Setting Friendly Name", "Minimum Possible Setting",
     "Maximum Possible Setting", "Possible Settings increment", "Possible Settings units",
     "Current AC Power Setting Index", "Current DC Power Setting Index"},
    {"Balanced", "High performance", "Power saver"},
    {"Hard disk", "Wireless Adapter Settings", "Sleep", "USB settings", "PCI Express",
     "Processor power management", "Display"},
    {{{"Turn off hard disk after", {}},
      {"Power Saving Mode",
       {"Maximum Performance", "Low Power Saving", "Medium Power Saving", "Maximum Power Saving"}},
      {"Sleep after", {}},
      {"Hibernate after", {}},
      {"USB selective suspend setting", {"Disabled", "Enabled"}},
      {"Link State Power Management", {"Off", "Moderate power savings", "Maximum power savings"}},
      {"Processor performance decrease threshold", {}},
      {"Minimum processor state", {}},
      {"Maximum processor state", {}},
      {"Turn off display after", {}}}},
    "Seconds",
};

constexpr PowerTexts kSpanish = {
    ": ",
    {"GUID del esquema de energía", "Alias de GUID", "GUID del subgrupo",
     "GUID de configuración de energía", "Índice de configuración posible",
     "Nombre descriptivo de configuración posible", "Configuración mínima posible",
     "Configuración máxima posible", "Incremento de configuración posible",
     "Unidades de configuración posible", "Índice de configuración de corriente alterna actual",
     "Índice de configuración de corriente continua actual"},
    {"Equilibrado", "Alto rendimiento", "Economizador"},
    {"Disco duro", "Configuración del adaptador inalámbrico", "Suspender", "Configuración de USB",
     "PCI Express", "Administración de energía del procesador", "Pantalla"},
    {{{"Apagar el disco duro tras", {}},
      {"Modo de ahorro de energía",
       {"Rendimiento máximo", "Ahorro de energía bajo", "Ahorro de energía medio",
        "Ahorro de energía máximo"}},
      {"Suspender tras", {}},
      {"Hibernar tras", {}},
      {"Configuración de suspensión selectiva de USB", {"Deshabilitado", "Habilitado"}},
      {"Administración de energía de estado de vínculo",
       {"Desactivado", "Ahorro de energía moderado", "Ahorro de energía máximo"}},
      {"Umbral de disminución de rendimiento del procesador", {}},
      {"Estado mínimo del procesador", {}},
      {"Estado máximo del procesador", {}},
      {"Apagar la pantalla tras", {}}}},
    "Segundos",
};

constexpr PowerTexts kGerman = {
    ": ",
    {"GUID des Energieschemas", "GUID-Alias", "GUID der Untergruppe", "GUID der Energieeinstellung",
     "Möglicher Einstellungsindex", "Anzeigename der möglichen Einstellung",
     "Minimale mögliche Einstellung", "Maximale mögliche Einstellung",
     "Mögliche Einstellungsschritte", "Mögliche Einstellungseinheiten",
     "Aktueller Wechselstrom-Einstellungsindex", "Aktueller Gleichstrom-Einstellungsindex"},
    {"Ausbalanciert", "Höchstleistung", "Energiesparmodus"},
    {"Festplatte", "Drahtlosadaptereinstellungen", "Energie sparen", "USB-Einstellungen",
     "PCI Express", "Prozessorenergieverwaltung", "Bildschirm"},
    {{{"Festplatte ausschalten nach", {}},
      {"Energiesparmodus",
       {"Höchstleistung", "Niedriger Energiesparmodus", "Mittlerer Energiesparmodus",
        "Maximaler Energiesparmodus"}},
      {"Standbymodus nach", {}},
      {"Ruhezustand nach", {}},
      {"Einstellung für selektives USB-Energiesparen", {"Deaktiviert", "Aktiviert"}},
      {"Verbindungszustand-Energieverwaltung",
       {"Aus", "Mittlere Energieeinsparungen", "Maximale Energieeinsparungen"}},
      {"Schwellenwert für Prozessorleistungsreduzierung", {}},
      {"Minimaler Leistungszustand des Prozessors", {}},
      {"Maximaler Leistungszustand des Prozessors", {}},
      {"Bildschirm ausschalten nach", {}}}},
    "Sekunden",
};

constexpr PowerTexts kFrench = {
    " : ",
    {"GUID du mode de gestion de l’alimentation", "Alias GUID", "GUID du sous-groupe",
     "GUID du paramètre d’alimentation", "Index de paramètres possibles",
     "Nom convivial de paramètre possible", "Paramètre possible minimal",
     "Paramètre possible maximal", "Incrément de paramètres possibles",
     "Unités de paramètres possibles", "Index de paramètres de courant alternatif actuel",
     "Index de paramètres de courant continu actuel"},
    {"Utilisation normale", "Performances élevées", "Économie d’énergie"},
    {"Disque dur", "Paramètres de la carte sans fil", "Veille", "Paramètres USB", "PCI Express",
     "Gestion de l’alimentation du processeur", "Affichage"},
    {{{"Arrêter le disque dur après", {}},
      {"Mode économie d’énergie",
       {"Performances maximales", "Économie d’énergie faible", "Économie d’énergie moyenne",
        "Économie d’énergie maximale"}},
      {"Mettre en veille après", {}},
      {"Mettre en veille prolongée après", {}},
      {"Paramètre de suspension sélective USB", {"Désactivé", "Activé"}},
      {"Gestion d’alimentation de l’état du lien",
       {"Désactivé", "Économies d’énergie modérées", "Économies d’énergie maximales"}},
      {"Seuil de diminution des performances du processeur", {}},
      {"État minimal du processeur", {}},
      {"État maximal du processeur", {}},
      {"Éteindre l’écran après", {}}}},
    "Secondes",
};

constexpr PowerTexts kChinese = {
    ": ",
    {"电源方案 GUID", "GUID 别名", "子组 GUID", "电源设置 GUID", "可能的设置索引",
     "可能的设置友好名称", "最小可能的设置", "最大可能的设置", "可能的设置增量", "可能的设置单位",
     "当前交流电源设置索引", "当前直流电源设置索引"},
    {"平衡", "高性能", "节能"},
    {"硬盘", "无线适配器设置", "睡眠", "USB 设置", "PCI Express", "处理器电源管理", "显示"},
    {{{"在此时间后关闭硬盘", {}},
      {"节能模式", {"最高性能", "低节能", "中等节能", "最高节能"}},
      {"在此时间后睡眠", {}},
      {"在此时间后休眠", {}},
      {"USB 选择性暂停设置", {"已禁用", "已启用"}},
      {"链接状态电源管理", {"关闭", "中等电源节省量", "最大电源节省量"}},
      {"处理器性能降低阈值", {}},
      {"最小处理器状态", {}},
      {"最大处理器状态", {}},
      {"在此时间后关闭显示", {}}}},
    "秒",
};

constexpr PowerTexts kJapanese = {
    ": ",
    {"電源設定の GUID", "GUID エイリアス", "サブグループの GUID", "電源設定の GUID",
     "利用可能な設定のインデックス", "利用可能な設定のフレンドリ名", "利用可能な設定の最小値",
     "利用可能な設定の最大値", "利用可能な設定の増分", "利用可能な設定の単位",
     "現在の AC 電源設定のインデックス", "現在の DC 電源設定のインデックス"},
    {"バランス", "高パフォーマンス", "省電力"},
    {"ハード ディスク", "ワイヤレス アダプターの設定", "スリープ", "USB 設定", "PCI Express",
     "プロセッサの電源管理", "ディスプレイ"},
    {{{"次の時間が経過後ハード ディスクの電源を切る", {}},
      {"省電力モード", {"最大パフォーマンス", "低省電力", "中省電力", "最大省電力"}},
      {"次の時間が経過後スリープする", {}},
      {"次の時間が経過後休止状態にする", {}},
      {"USB のセレクティブ サスペンドの設定", {"無効", "有効"}},
      {"リンク状態の電源管理", {"オフ", "中程度の省電力", "最大限の省電力"}},
      {"プロセッサ パフォーマンスの低下のしきい値", {}},
      {"最小のプロセッサの状態", {}},
      {"最大のプロセッサの状態", {}},
      {"次の時間が経過後ディスプレイの電源を切る", {}}}},
    "秒",
};

}  // namespace

const LanguageTable<PowerTexts>& power_texts() {
  static constexpr LanguageTable<PowerTexts> kTable = {&kEnglish, &kSpanish, &kGerman,
                                                       &kFrench,  &kChinese, &kJapanese};
  return kTable;
}

}  // namespace sim
