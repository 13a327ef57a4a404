// SPDX-License-Identifier: MIT
#include "plans/plan_prototypes.h"

#include "common/numbers.h"
#include "common/text_encoding.h"

#include <regex>

namespace lanxing {

namespace {

// The name forms, matched over whole characters (wide text), never bytes.
struct NamePatterns {
    std::wregex boldPick{L"(冠|亚|季)军(\\d+)胆(?:(\\d+)期)?"};
    std::wregex topNCombo{L"前(\\d+)名((?:\\d+\\*)+\\d)注"};
    std::wregex carPosition{L"(\\d+)号车位置"};
    std::wregex positionTwoWay{L"(\\d+|冠|亚|季)(?:号|军)(单双|大小)(?:\\d+期)?"};
    std::wregex sumTwoWay{L"(冠亚)和值(单双|大小)"};
};

const NamePatterns& namePatterns()
{
    static const NamePatterns patterns;
    return patterns;
}

std::int32_t positionOfWord(const std::wstring& word)
{
    if (word == L"冠") return 1;
    if (word == L"亚") return 2;
    if (word == L"季") return 3;
    return 0;
}

// Decimal digits of a group, saturated to the 32-bit range so that an
// oversized value is refused by the plan class instead of wrapping into range.
std::int32_t groupValue(const std::wssub_match& group)
{
    std::string digits;
    for (wchar_t c : group.str())
        digits.push_back(static_cast<char>(c));
    return leadingInteger32(digits);
}

std::string narrow(const std::wstring& digitsAndStars)
{
    return std::string(digitsAndStars.begin(), digitsAndStars.end());
}

} // namespace

const PlanType* PlanPrototypes::configureByName(const std::string& planText, const std::string& title,
                                                std::int32_t periodCount)
{
    // Every real name is a few characters long; the regular-expression engine
    // recurses once per character, so an overlong text is refused before it
    // can exhaust the stack.
    constexpr std::size_t kMaxNameBytes = 256;
    if (planText.empty() || planText.size() > kMaxNameBytes)
        return nullptr;
    const NamePatterns& patterns = namePatterns();
    const std::wstring text = utf8ToWide(planText);
    std::wsmatch m;

    if (std::regex_match(text, m, patterns.boldPick)) {
        std::int32_t pickCount = groupValue(m[2]);
        if (pickCount == 0)
            pickCount = 3;
        return boldPick.configure(positionOfWord(m[1].str()), pickCount, title, periodCount) ? &boldPick
                                                                                             : nullptr;
    }
    if (std::regex_match(text, m, patterns.topNCombo))
        return topNCombo.configure(1, narrow(m[2].str()), title) ? &topNCombo : nullptr;
    if (std::regex_match(text, m, patterns.carPosition))
        return carPosition.configure(groupValue(m[1]), 5, title, periodCount) ? &carPosition : nullptr;
    if (std::regex_match(text, m, patterns.positionTwoWay)) {
        std::int32_t position = positionOfWord(m[1].str());
        if (position == 0)
            position = groupValue(m[1]);
        if (position == 0)
            return nullptr;
        if (m[2].str() == L"单双")
            return positionParity.configure(position, title) ? &positionParity : nullptr;
        return positionSize.configure(position, title) ? &positionSize : nullptr;
    }
    if (std::regex_match(text, m, patterns.sumTwoWay)) {
        if (m[2].str() == L"单双")
            return sumParity.configure(1, 2, title) ? &sumParity : nullptr;
        return sumSize.configure(1, 2, title) ? &sumSize : nullptr;
    }
    if (planText == "前5独胆")
        return topFiveSingle.configure(1, 5, planText) ? &topFiveSingle : nullptr;
    return nullptr;
}

} // namespace lanxing
