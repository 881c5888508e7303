#pragma once

// Names the two searches test against.
inline constexpr const char* MAKER_NAME = "Quorvane";
inline constexpr const char* SPEED_DOME_MODEL = "EQN-280R";
inline constexpr const char* FAMILY_74XR = "Quorvane-74xR";
inline constexpr const char* FAMILY_36XK = "Quorvane-36xK";
