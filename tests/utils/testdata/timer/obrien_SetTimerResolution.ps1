# Timer Resolution Setter - Torvane
# Sets timer resolution to 0.5ms using NtSetTimerResolution

$logFile = 'C:/Users/O''Brien/AppData/Local/Torvane/timer_resolution.log'
function Write-Log($msg) {
    $ts = Get-Date -Format "yyyy-MM-dd HH:mm:ss"
    "$ts - $msg" | Out-File -Append -FilePath $logFile -Encoding utf8
}

Write-Log "Script started (PID: $PID)"

# Retry Add-Type up to 3 times (at logon .NET may not be ready yet)
$loaded = $false
for ($attempt = 1; $attempt -le 3; $attempt++) {
    try {
        Add-Type @"
using System;
using System.Runtime.InteropServices;

public class NtDll {
    [DllImport("ntdll.dll", SetLastError = true)]
    public static extern int NtSetTimerResolution(uint DesiredResolution, bool SetResolution, out uint CurrentResolution);
}
"@
        $loaded = $true
        Write-Log "Add-Type loaded on attempt $attempt"
        break
    } catch {
        Write-Log "Add-Type attempt $attempt failed: $_"
        Start-Sleep -Seconds 5
    }
}

if (-not $loaded) {
    Write-Log "FATAL: Could not load NtDll type after 3 attempts"
    exit 1
}

$desiredResolution = 5000
$currentResolution = 0

# Set the timer resolution
$status = [NtDll]::NtSetTimerResolution($desiredResolution, $true, [ref]$currentResolution)
Write-Log "NtSetTimerResolution(5000) returned status=$status, current=$currentResolution"

if ($status -eq 0) {
    Write-Log "Timer resolution set to 0.5ms - entering maintenance loop"
    # Keep process running to maintain resolution
    while ($true) {
        Start-Sleep -Seconds 60
        # Re-apply periodically in case something changes it
        [NtDll]::NtSetTimerResolution($desiredResolution, $true, [ref]$currentResolution) | Out-Null
    }
} else {
    Write-Log "FATAL: NtSetTimerResolution failed with status $status"
    exit 1
}
