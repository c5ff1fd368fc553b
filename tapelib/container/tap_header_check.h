// What is odd about a TAP header, said plainly: the things a player cannot
// trust a tape with (an unknown version, an unknown signature, a C16
// signature on a C64 platform byte). `info` shows each as one line and
// `tavrel play` refuses such a tape unless forced.
#pragma once

#include <string>
#include <vector>

#include "container/tap_file.h"

// One line each, without "tavrel: "; empty when the header is sound.
std::vector<std::string> odd_header_lines(const TapHeaderFields& header);

// The twelve signature bytes as text: printable ASCII as it is, any other
// byte as \xNN, so that no raw byte reaches the terminal.
std::string signature_text(const TapHeaderFields& header);
