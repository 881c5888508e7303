#pragma once

#include "net/ResultCodes.h"

// Codes of the upgrade notices that the procedures send and the views receive.
constexpr int NOTICE_PROGRESS = 0;
constexpr int NOTICE_FAILED_BEFORE_UPLOAD = 1;
constexpr int NOTICE_UPLOAD_DONE = 2;
constexpr int NOTICE_FAILED_AFTER_UPLOAD = 8;
constexpr int NOTICE_FINISHED = 32;

constexpr int MAX_RUNNING_UPGRADES = 24;

constexpr int UPGRADE_CAMERA_LOST = CAMERA_NOT_BACK;
constexpr int UPGRADE_CONFIG_REJECTED = CONFIG_REJECTED;
