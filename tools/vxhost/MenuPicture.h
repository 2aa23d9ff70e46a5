// The classic menu shown on the screen for a picture of it (vxhost --picture).
#pragma once

#include <windows.h>

#include <string>

// Shows Menu as a right-click does, opens its submenus with the keyboard as a user would,
// prints the rectangle of the open menus as "picture: WxH+X+Y" and keeps them open until
// DoneFile exists (at most 60 s). False when it could not show the menu (reported).
bool ShowMenuOnScreen(HMENU Menu, const std::wstring& DoneFile);
