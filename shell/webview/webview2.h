#pragma once
// The WebView2 SDK's interfaces, with their ids declared for __uuidof (the SDK's
// own id definitions come with Microsoft's loader library, which is not linked).
#include <windows.h>
#include <objbase.h>

#include <WebView2.h>
#include <webview2_uuids.h>
