#pragma once

namespace brindle {

// What the main window asks of the tray icon and the alert windows when it is minimised, closed
// or restored.
class TrayHost
{
public:
    virtual ~TrayHost() = default;
    // Hides the program in the tray; with the animation the window is hidden as well.
    virtual void SendToTray(bool animate) = 0;
    // Brings the window back from the tray.
    virtual void GetFromTray() = 0;
    virtual void RemoveTrayIcon() = 0;
    // Closes every open alert window.
    virtual void Clear_Popups() = 0;
};

} // namespace brindle
