// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A screen reader tells a control's keyboard letter from the key binding of its action. Qt
// reports it for a push button's press, but not for a check box's toggle; once this is called,
// check boxes report theirs too (Alt and the underlined letter of the caption).
namespace vfd::ui {

void reportCheckBoxKeys();

}  // namespace vfd::ui
