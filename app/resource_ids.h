#pragma once
// Ids of the executable's own resources, shared by the resource script and the code.
#define IDR_ASSET_INDEX_HTML 201
#define IDR_ASSET_SCRIPT 202
#define IDR_ASSET_STYLE 203
