#pragma once
// The names the host registers the plug-ins under on an engine
// (`Engine::plugins()`), each with its interface type; the module looks them
// up by the same name and type.
namespace uiruntime::plugin_names {

inline constexpr const char* kConnectivity = "connectivity";
inline constexpr const char* kFileSelector = "file_selector";
inline constexpr const char* kWindowEffects = "window_effects";
inline constexpr const char* kGlobalHotkeys = "global_hotkeys";
inline constexpr const char* kKeyPress = "key_press";
inline constexpr const char* kObjectDatabase = "object_database";
inline constexpr const char* kAudioRecorder = "audio_recorder";
inline constexpr const char* kScreenInfo = "screen_info";
inline constexpr const char* kCrashReporting = "crash_reporting";
inline constexpr const char* kTrayIcon = "tray_icon";
inline constexpr const char* kUrlLauncher = "url_launcher";
inline constexpr const char* kWindowManager = "window_manager";

}  // namespace uiruntime::plugin_names
