#pragma once
// A program's main window as the tests see it: the struct of its controls,
// components and helpers, which the window holds as a private base and names
// TControls. Both programs' windows make TWindowParts their friend; take the
// parts with Parts(window), where window is a window, a pointer to one or a
// std::unique_ptr of one. The reference names the window's own members, so
// it sees what they hold at the moment of use.
struct TWindowParts
{
    template <class TWindow> static typename TWindow::TControls &Of(TWindow &window) { return window; }
};

template <class TWindowRef> auto &Parts(TWindowRef &&window)
{
    if constexpr (requires { *window; })
        return TWindowParts::Of(*window);
    else
        return TWindowParts::Of(window);
}
