#pragma once
// Id of the uninstaller that the installer carries, shared by the generated resource script and the code.
#define IDR_UNINSTALLER 302
