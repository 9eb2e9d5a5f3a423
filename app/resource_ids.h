#pragma once
// Ids of the executable's own resources, shared by the resource script and the code.
#define IDR_ASSET_INDEX_HTML 201
#define IDR_ASSET_SCRIPT 202
#define IDR_ASSET_STYLE 203
#define IDR_WINDOW_ICON 210  // 32 x 32 raw RGBA, rows top to bottom
#define IDI_APP_ICON 32512   // the executable's icon group
