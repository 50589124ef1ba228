#pragma once

// The benchmark files exactly as the program writes them: one line, no line end.

inline constexpr const char* kResultsFixture =
    R"({"background_load": {"process_count": 231}, "windows_services": {"running_count": 101}, )"
    R"("timer_resolution": {"current_ms": 0.5, "actual_precision_ms": 1.07}, )"
    R"("startup_apps": {"enabled_count": 4}, "gpu_shader_cache": {"total_mb": 0.0}, )"
    R"("temp_files": {"total_mb": 12.0}, "network_bottlenecks": {"bottleneck_count": 0}, )"
    R"("ram": {"available_mb": 5114.4, "percent_used": 68.8, "total_mb": 16384.0}})";

inline constexpr const char* kBeforeFixture =
    R"({"results": {"background_load": {"process_count": 231}, )"
    R"("windows_services": {"running_count": 101}, )"
    R"("timer_resolution": {"current_ms": 0.5, "actual_precision_ms": 1.07}, )"
    R"("startup_apps": {"enabled_count": 4}, "gpu_shader_cache": {"total_mb": 0.0}, )"
    R"("temp_files": {"total_mb": 12.0}, "network_bottlenecks": {"bottleneck_count": 0}, )"
    R"("ram": {"available_mb": 5114.4, "percent_used": 68.8, "total_mb": 16384.0}}, )"
    R"("score": 95, "scan_score": null})";

inline constexpr const char* kHistoryFixture =
    R"([{"timestamp": "2024-05-01T18:30:05.123456", "score": 61, "results": )"
    R"({"background_load": {"process_count": 260}, "windows_services": {"running_count": 120}, )"
    R"("timer_resolution": {"current_ms": 15.62, "actual_precision_ms": 2.67}, )"
    R"("startup_apps": {"enabled_count": 9}, "gpu_shader_cache": {"total_mb": 95.1}, )"
    R"("temp_files": {"total_mb": 812.3}, "network_bottlenecks": {"bottleneck_count": 3}, )"
    R"("ram": {"error": "m\u00e9moire illisible"}}, "has_comparison": false, "comparison": null, )"
    R"("score_before": null, "score_after": null, "scan_score": 71, "scan_score_before": null}, )"
    R"({"timestamp": "2024-05-01T19:02:00", "score": 95, "results": )"
    R"({"background_load": {"process_count": 231}, "windows_services": {"running_count": 101}, )"
    R"("timer_resolution": {"current_ms": 0.5, "actual_precision_ms": 1.07}, )"
    R"("startup_apps": {"enabled_count": 4}, "gpu_shader_cache": {"total_mb": 0.0}, )"
    R"("temp_files": {"total_mb": 12.0}, "network_bottlenecks": {"bottleneck_count": 0}, )"
    R"("ram": {"available_mb": 5114.4, "percent_used": 68.8, "total_mb": 16384.0}}, )"
    R"("has_comparison": true, "comparison": )"
    R"({"network_bottlenecks": {"before": 3, "after": 0, "diff": -3, "pct": 0, "unit": "", )"
    R"("better": "lower"}, "timer_resolution": {"before": 15.62, "after": 0.5, "diff": -15.12, )"
    R"("pct": -96.8, "unit": "ms", "better": "lower"}}, "score_before": 61, "score_after": 95, )"
    R"("scan_score": 88, "scan_score_before": 71}])";
