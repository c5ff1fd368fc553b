/*
 * Turns a parsed TAP header into plain-text warnings. signature_text escapes the signature's
 * unprintable bytes, and odd_header_lines adds one line for each oddity it finds; a sound header
 * gives an empty list.
 */
#include "container/tap_header_check.h"

#include <cstdio>

std::string signature_text(const TapHeaderFields& header) {
    std::string text;
    for (size_t i = 0; i < kTapSignatureLength; ++i) {
        const auto byte = static_cast<unsigned char>(header.signature[i]);
        // A backslash is escaped too, so a literal "\x41" in the signature cannot pass for an
        // escape: byte 0x5C prints as \x5C.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            // "\xNN" plus its terminator takes five bytes, so eight leaves room.
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

std::vector<std::string> odd_header_lines(const TapHeaderFields& header) {
    std::vector<std::string> lines;
    if (!header.signature_ok) {
        lines.push_back("the signature \"" + signature_text(header) + "\" is neither " + kTapSignature + " nor " +
                        kC16TapSignature + ": this may be no TAP file");
    }
    // Versions 0, 1 and 2 raise no line.
    if (header.version > 2) {
        lines.push_back("TAP version " + std::to_string(header.version) +
                        " is unknown (0, 1 and 2 are): read as version 1");
    }
    if (header.c16_signature && header.platform == 0) {
        lines.push_back(std::string("the signature is ") + kC16TapSignature +
                        " but the platform byte says C64 (0): read by what its pulses show");
    }
    return lines;
}
