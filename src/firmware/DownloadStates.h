#pragma once

// States of download reports (DownloadManager::ReportProgress, CFirmwareView::OnDownloadProgress).
constexpr int DL_PROGRESS = 0;
constexpr int DL_ITEM_DONE = 1;
constexpr int DL_JOB_DONE = 2;
constexpr int DL_CANCELLED = 4;
constexpr int DL_NETWORK_ERROR = 8;
constexpr int DL_NO_SPACE = 16;
// An image whose file the catalogue names with another MD5 too: the file cannot match both.
constexpr int DL_MD5_CONFLICT = 32;
