#pragma once

// Tells assistive technology that a skinned button is a button (name, press action), a skinned
// label static text, a page button a page tab, the busy window an animation and a page list a
// table whose cells hold their open editors. Installed once, by the first skinned control, busy
// window or list.
void InstallSkinAccessibleFactory();
