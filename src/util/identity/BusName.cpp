/*
 * Turns a free-form name into one label behind the fixed prefix, escaping byte by byte and hashing
 * when the result grows too long. The same name gives the same bus name each time, so both sides
 * of a connection can work it out separately.
 */
#include "util/identity/BusName.h"

#include "util/format/KRVConversionUtility.h"

#include <fmt/format.h>

#include <sha1.h>

namespace pellix {

namespace {

constexpr size_t kMaxBusNameLength = 255;

bool keeps(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string sha1Hex(std::string_view text)
{
    SHA1_CTX context;
    SHA1Init(&context);
    SHA1Update(&context, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    uint8_t digest[SHA1_DIGEST_LENGTH];
    SHA1Final(digest, &context);
    return KRVConversionUtility::dataToString(digest);
}

} // namespace

std::string busNameFor(std::string_view name)
{
    std::string label;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool leadingDigit = i == 0 && c >= '0' && c <= '9';
        // "-" is itself escaped, so an escape cannot be confused with kept text: "7-a" becomes
        // "-37-2da".
        if (keeps(c) && !leadingDigit)
            label += static_cast<char>(c);
        else
            label += fmt::format("-{:02x}", c);
    }
    if (label.empty())
        label = "-";
    // The prefix takes 30 characters, which leaves 225 for the label.
    if (kRegisteredBusNamePrefix.size() + label.size() > kMaxBusNameLength)
        label = "h" + sha1Hex(name);
    return std::string(kRegisteredBusNamePrefix) + label;
}

} // namespace pellix
