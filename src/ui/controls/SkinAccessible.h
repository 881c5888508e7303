#pragma once

// Tells assistive technology that a skinned button is a button (name, press action), a skinned
// label static text, a page button a page tab and the busy window an animation. Installed once, by
// the first skinned control or busy window.
void InstallSkinAccessibleFactory();
