#pragma once

// Tells assistive technology that a skinned button is a button (name, press action) and a skinned
// label static text. Installed once, by the first skinned control.
void InstallSkinAccessibleFactory();
