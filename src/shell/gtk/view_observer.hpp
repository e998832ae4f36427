#pragma once
// Watches what the shell's web views do, for a program built on the shell that needs to know
// (the window tests' twin of the program). The program itself passes none.

#include <string_view>

#include <webkit/webkit.h>

namespace qf::shell::gtk {

class ViewObserver {
public:
    virtual ~ViewObserver() = default;
    // A web view made for a window, before its first load.
    virtual void view_created(WebKitWebView* /*view*/) {}
    // Every finished load of an app page.
    virtual void page_loaded(WebKitWebView* view) = 0;
    // Every navigation or new window the navigation policy refused.
    virtual void navigation_refused(std::string_view uri) = 0;
};

}  // namespace qf::shell::gtk
