#pragma once
// The results of WebKit's asynchronous calls, taken and released in one place.

#include <expected>
#include <string>

#include <webkit/webkit.h>

namespace qf::e2e {

// The string a page function returned, or the error text.
inline std::expected<std::string, std::string> finish_script(GObject* source,
                                                             GAsyncResult* result) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    std::expected<std::string, std::string> out =
        std::unexpected(error ? error->message : "no result");
    if (value && jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        out = std::string(text);
        g_free(text);
    }
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    return out;
}

// Saves the snapshot as a PNG file at `file`, or gives the error text.
inline std::expected<void, std::string> finish_snapshot(GObject* source, GAsyncResult* result,
                                                        const std::string& file) {
    GError* error = nullptr;
    GdkTexture* texture =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::expected<void, std::string> out;
    if (!texture) {
        out = std::unexpected(error ? error->message : "no snapshot");
    } else {
        if (!gdk_texture_save_to_png(texture, file.c_str())) out = std::unexpected("not saved");
        g_object_unref(texture);
    }
    if (error) g_error_free(error);
    return out;
}

}  // namespace qf::e2e
