#!/usr/bin/python3
"""What a window manager would do for the installer under a bare X server (Debian's
python3-xlib, hence /usr/bin/python3).

  xdesktop.py prepare        creates the atoms a desktop has. The framework looks them up
                             only if they exist when it starts, and without them it cannot
                             hear a close request at all.
  xdesktop.py close WINDOW   asks the window to close as a title bar's close button does:
                             a WM_DELETE_WINDOW client message.
"""
import sys
from Xlib import X, display, protocol

ATOMS = ["WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_CHANGE_STATE",
         "WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_HIDDEN",
         "_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
         "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
         "_NET_WM_WINDOW_TYPE_COMBO", "_NET_FRAME_EXTENTS", "_NET_SUPPORTED", "_MOTIF_WM_HINTS",
         "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT",
         "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_ALLOWED_ACTIONS", "UTF8_STRING", "XdndAware",
         "CLIPBOARD", "TARGETS", "_NET_WM_USER_TIME", "WM_CLIENT_LEADER"]

d = display.Display()
if sys.argv[1] == "prepare":
    for name in ATOMS:
        d.intern_atom(name)
elif sys.argv[1] == "close":
    window = d.create_resource_object("window", int(sys.argv[2]))
    event = protocol.event.ClientMessage(window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                                         data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
else:
    sys.exit(__doc__)
d.flush()
