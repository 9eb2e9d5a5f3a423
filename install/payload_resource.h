#pragma once
// Id of the embedded product archive, shared by the generated resource script and the code.
#define IDR_PAYLOAD 301
