#include "shell/gtk/footprint.hpp"

namespace qf::shell::gtk {

namespace {

bool renderer_chosen_here = false;

}  // namespace

void prefer_software_renderer() {
    if (g_getenv("GSK_RENDERER") != nullptr) return;
    // The main thread alone runs yet: changing the environment is safe here.
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    renderer_chosen_here = true;
}

void forget_renderer_choice() {
    if (!renderer_chosen_here) return;
    renderer_chosen_here = false;
    // Still before the start-up hook has started any task that reads the environment.
    g_unsetenv("GSK_RENDERER");
}

WebKitWebContext* new_lean_web_context() {
    // Past the conservative threshold the web process drops its caches, past the strict one it
    // collects garbage as well; it is never killed for its size.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, 256);  // MB
    webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.33);
    webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
    webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
    auto* context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    // The document viewer's memory cache drops an image as soon as no element shows it, and a
    // repaint replaces the elements: every repaint would fetch all its art again. The document
    // browser keeps images no element shows for a while.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    return context;
}

WebKitNetworkSession* new_lean_network_session() { return webkit_network_session_new_ephemeral(); }

void apply_lean_settings(WebKitSettings* settings) {
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
}

}  // namespace qf::shell::gtk
