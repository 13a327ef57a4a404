// SPDX-License-Identifier: MIT
#include "engine/forecast_engine.h"

#include "common/digest.h"
#include "common/draw_check.h"
#include "common/numbers.h"
#include "common/split.h"
#include "common/text_encoding.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace lanxing {

namespace {

// The decimal text of a period, without a string of its own.
class DecimalText {
public:
    // to_chars writes into the array and returns the end pointer. 24 bytes hold any int64 with its
    // sign, which is at most 20 characters.
    explicit DecimalText(std::int64_t value)
        : m_size(static_cast<std::size_t>(std::to_chars(std::begin(m_digits), std::end(m_digits), value).ptr
                                          - m_digits))
    {
    }
    std::string_view view() const { return {m_digits, m_size}; }

private:
    char m_digits[24];
    std::size_t m_size;
};

void assignDecimal(std::string& text, std::int64_t value)
{
    // Lets generateForecast refill an existing string without building a temporary std::string.
    text.assign(DecimalText(value).view());
}

} // namespace

// Deep copy: the plan is cloned, so copy and source never share a PlanType. A null plan stays
// null.
PlanEntry::PlanEntry(const PlanEntry& other)
    : title(other.title)
    , plan(other.plan ? other.plan->clone() : nullptr)
    , titleHash(other.titleHash)
    , items(other.items)
    , lineStyle(other.lineStyle)
    , periodCount(other.periodCount)
{
}

PlanEntry& PlanEntry::operator=(const PlanEntry& other)
{
    // Builds the full copy first and then move-assigns it, so a clone that throws leaves *this
    // unchanged.
    if (this != &other)
        *this = PlanEntry(other);
    return *this;
}

// The scratch buffers are not copied; each draw refills them before use.
ForecastEngine::ForecastEngine(const ForecastEngine& other)
    : m_engineName(other.m_engineName)
    , m_engineNameHash(other.m_engineNameHash)
    , m_entries(other.m_entries)
    , m_historyCap(other.m_historyCap)
    , m_resetOnMisses(other.m_resetOnMisses)
    , m_prototypes(other.m_prototypes)
    , m_random(other.m_random)
{
}

ForecastEngine& ForecastEngine::operator=(const ForecastEngine& other)
{
    if (this != &other) {
        // Copying into a local first means a failure while copying leaves this engine unchanged.
        ForecastEngine copy(other);
        m_engineName = std::move(copy.m_engineName);
        m_engineNameHash = copy.m_engineNameHash;
        m_entries = std::move(copy.m_entries);
        m_historyCap = copy.m_historyCap;
        m_resetOnMisses = copy.m_resetOnMisses;
        m_prototypes = std::move(copy.m_prototypes);
        m_random = copy.m_random;
    }
    return *this;
}

// The prototypes, the random generator and the scratch buffers are kept.
void ForecastEngine::clearAll()
{
    m_engineName.clear();
    m_engineNameHash = 0;
    m_entries.clear();
    m_historyCap = 0;
    m_resetOnMisses = true;
}

void ForecastEngine::clearItems()
{
    for (PlanEntry& entry : m_entries)
        entry.items.clear();
}

void ForecastEngine::setEntryPeriodCount(std::int32_t value, std::string_view title, bool onlyNamed)
{
    if (!onlyNamed) {
        for (PlanEntry& entry : m_entries)
            entry.periodCount = value;
    } else if (const std::int32_t position = findEntry(title)) {
        m_entries[static_cast<std::size_t>(position - 1)].periodCount = value;
    }
}

void ForecastEngine::setEntryLineStyle(std::int32_t value, std::string_view title, bool onlyNamed)
{
    if (!onlyNamed) {
        for (PlanEntry& entry : m_entries)
            entry.lineStyle = value;
    } else if (const std::int32_t position = findEntry(title)) {
        m_entries[static_cast<std::size_t>(position - 1)].lineStyle = value;
    }
}

std::uint32_t ForecastEngine::setEngineName(std::string name)
{
    m_engineName = std::move(name);
    m_engineNameHash = engineNameHashOf(m_engineName);
    return m_engineNameHash;
}

bool ForecastEngine::adoptPlanByName(const std::string& planText, const std::string& title,
                                     std::int32_t periodCount)
{
    // The entry's title, line style and period count come from the clone. setEntryPeriodCount then
    // applies `periodCount` to the first entry whose title equals `title`.
    const PlanType* prototype = m_prototypes.configureByName(planText, title, periodCount);
    if (!prototype)
        return false;
    appendEntry(*prototype);
    setEntryPeriodCount(periodCount, title, true);
    return true;
}

void ForecastEngine::appendEntry(const PlanType& prototype)
{
    PlanEntry entry;
    entry.plan = prototype.clone();
    initEntryFromPlan(entry);
    m_entries.push_back(std::move(entry));
}

void ForecastEngine::initEntryFromPlan(PlanEntry& entry)
{
    // The title hash is computed once here and reused for every forecast seed of the entry.
    entry.title = entry.plan->name();
    entry.lineStyle = entry.plan->lineStyle();
    entry.periodCount = entry.plan->periodCount();
    entry.titleHash = titleHashOf(entry.title);
}

std::int32_t ForecastEngine::removeEntry(std::string_view title)
{
    const std::int32_t position = findEntry(title);
    if (position == 0)
        return 0;
    // Only the first match is removed; the entries after it move down one position.
    m_entries.erase(m_entries.begin() + (position - 1));
    return 1;
}

std::int32_t ForecastEngine::findEntry(std::string_view title) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].title == title)
            return static_cast<std::int32_t>(i + 1);
    }
    return 0;
}

const PlanEntry* ForecastEngine::entryAt(std::int32_t position) const
{
    // Positions are 1-based, so 0 (findEntry's "none") also gives nullptr.
    if (position < 1 || position > entryCount())
        return nullptr;
    return &m_entries[static_cast<std::size_t>(position - 1)];
}

std::string ForecastEngine::entryTitleAt(std::int32_t position) const
{
    const PlanEntry* entry = entryAt(position);
    return entry ? entry->title : std::string();
}

void ForecastEngine::copyEntryAt(std::int32_t position, PlanEntry& out) const
{
    if (const PlanEntry* entry = entryAt(position))
        out = *entry;
}

void ForecastEngine::copyEntry(std::string_view title, PlanEntry& out) const
{
    copyEntryAt(findEntry(title), out);
}

std::string ForecastEngine::currentForecastAt(std::int32_t position) const
{
    const PlanEntry* entry = entryAt(position);
    return entry && !entry->items.empty() ? entry->items.back().forecast : std::string();
}

std::string ForecastEngine::currentForecast(std::string_view title) const
{
    return currentForecastAt(findEntry(title));
}

bool ForecastEngine::splitNumbers(std::string_view numbers, std::vector<std::string>& out)
{
    // Only exactly ten pieces pass; 9 or 11 give false.
    return splitTextInto(numbers, ",", out) == 10;
}

std::int64_t ForecastEngine::addPeriods(std::int64_t period, std::int64_t n)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // Checked before adding, so the sum never overflows. For example, max - 1 plus 5 gives max.
    if (n > 0 && period > max - n)
        return max;
    if (n < 0 && period < min - n)
        return min;
    return period + n;
}

std::string ForecastEngine::periodPlus(std::string_view period, std::int64_t n)
{
    // For example, "1005" with n = 2 gives "1007".
    return std::to_string(addPeriods(leadingInteger(period), n));
}

bool ForecastEngine::recentRun(const PlanEntry& entry, ItemStatus status, std::int32_t window,
                               std::int32_t needed, bool consecutive)
{
    // Walks from the newest item back through at most `window` items. For example, with 5 items,
    // window 3 and needed 2, positions 5, 4 and 3 are checked, and any two matching give true.
    const auto count = static_cast<std::int64_t>(entry.items.size());
    if (count < needed)
        return false;
    const std::int64_t oldest = std::max<std::int64_t>(1, count - window + 1);
    std::int32_t found = 0;
    for (std::int64_t position = count; position >= oldest; --position) {
        if (entry.items[static_cast<std::size_t>(position - 1)].status == status) {
            if (++found >= needed)
                return true;
        } else if (consecutive) {
            return false;
        }
    }
    return false;
}

std::uint32_t ForecastEngine::titleHashOf(std::string_view title)
{
    // Six hex digits span 0 to 16777215. For example, a digest starting "00ff10" gives 65296.
    const std::string hex = md5Hex(utf8ToGbk(title));
    return static_cast<std::uint32_t>(std::strtoul(hex.substr(0, 6).c_str(), nullptr, 16));
}

std::uint32_t ForecastEngine::engineNameHashOf(std::string_view name)
{
    const std::string hex = md5Hex(utf8ToGbk(name));
    // For example, "fffffffe" reads as -2 in two's complement, so the hash is 2.
    const auto bits = static_cast<std::uint32_t>(std::strtoul(hex.substr(0, 8).c_str(), nullptr, 16));
    // Absolute value of the two's-complement reading, wrapping as the 32-bit
    // arithmetic of the seeds does (0x80000000 stays as it is).
    return (bits & 0x80000000u) ? 0u - bits : bits;
}

bool ForecastEngine::processDraw(std::string_view period, std::string_view numbers, std::int32_t seedAddend)
{
    // A real draw's numbers are read in one pass; only other texts take the
    // general split, whose pieces are then the same.
    if (const std::optional<DrawOrder> order = drawOrder(numbers))
        setNumberScratch(*order);
    else if (!splitNumbers(numbers, m_numberScratch))
        return false;
    // With an addend of 0 the numbers are still parsed into the scratch, but no entry is touched.
    if (seedAddend != 0)
        applyDraw(leadingInteger(period), numbers, m_numberScratch, seedAddend);
    return true;
}

void ForecastEngine::processDraw(std::int64_t period, const DrawOrder& numbers, std::int32_t seedAddend)
{
    if (seedAddend == 0)
        return;
    setNumberScratch(numbers);
    // The plans judge the list of pieces, while the items record the draw as text, so both forms
    // are built.
    formatDrawOrderInto(numbers, m_numbersText);
    applyDraw(period, m_numbersText, m_numberScratch, seedAddend);
}

void ForecastEngine::setNumberScratch(const DrawOrder& numbers)
{
    m_numberScratch.resize(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Tens digit, then units digit: 7 becomes "07" and 42 stays "42".
        const char digits[2] = {static_cast<char>('0' + numbers[i] / 10), static_cast<char>('0' + numbers[i] % 10)};
        std::string& text = m_numberScratch[i];
        // After the first draw every piece already holds two characters.
        if (text.size() == 2) {
            text[0] = digits[0];
            text[1] = digits[1];
        } else {
            text.assign(digits, 2);
        }
    }
}

void ForecastEngine::applyDraw(std::int64_t drawPeriod, std::string_view numbers, const DrawNumbers& numberList,
                               std::int32_t seedAddend)
{
    // Only the seed wraps to 32 bits; the period itself stays exact.
    const std::uint32_t seed = m_engineNameHash + static_cast<std::uint32_t>(drawPeriod)
        + static_cast<std::uint32_t>(seedAddend);
    // The seed wraps but the text does not: a period of 4294967297 adds 1 to the seed. periodText
    // keeps every digit and is shared by all entries.
    DecimalText periodText(drawPeriod);

    for (PlanEntry& entry : m_entries) {
        bool startsHere = entry.items.empty();
        // The open forecast's last period lies before this draw, so it is closed before a new one
        // starts.
        if (!startsHere && entry.items.back().end < drawPeriod) {
            closeExpired(entry);
            startsHere = true;
        }
        if (startsHere) {
            // A first forecast (or one after a forecast whose periods went by)
            // starts at this draw's own period and is judged at once.
            generateForecast(entry, addPeriods(drawPeriod, -1), seed);
        }
        // This is either the forecast left open by earlier draws or the one just made for this
        // draw; it is judged now.
        ForecastItem& item = entry.items.back();
        item.checkedPeriod.assign(periodText.view());
        item.drawNumbers.assign(numbers.data(), numbers.size());
        // A hit closes the forecast at once, however many periods it had left. With periodCount 3,
        // a hit at 100 makes the next forecast cover 101 to 103.
        if (entry.plan->验证预测(numberList, item.forecast)) {
            item.status = ItemStatus::Hit;
            generateForecast(entry, drawPeriod, seed);
        } else if (item.end == drawPeriod) {
            item.status = ItemStatus::Miss;
            // The run counts the Miss just set, so this miss plus one more among the two items
            // before it empties the entry before the next forecast.
            if (m_resetOnMisses && recentRun(entry, ItemStatus::Miss, 3, 2, false))
                entry.items.clear();
            generateForecast(entry, drawPeriod, seed);
        } else {
            // Missed before its last period: the forecast stays open.
            item.status = ItemStatus::Open;
        }
    }
}

void ForecastEngine::closeExpired(PlanEntry& entry)
{
    ForecastItem& item = entry.items.back();
    // Never judged means no draw of its periods arrived, so the forecast is removed rather than
    // counted as a miss.
    if (item.checkedPeriod.empty()) {
        entry.items.pop_back();
        return;
    }
    item.status = ItemStatus::Miss;
    if (m_resetOnMisses && recentRun(entry, ItemStatus::Miss, 3, 2, false))
        entry.items.clear();
}

void ForecastEngine::generateForecast(PlanEntry& entry, std::int64_t basePeriod, std::uint32_t seed)
{
    // The oldest item is dropped first, so after the new item is added the count stays at the cap.
    if (m_historyCap > 0 && entry.items.size() >= static_cast<std::size_t>(m_historyCap))
        entry.items.erase(entry.items.begin());
    // Filled where it stays, so that no piece of it is copied again.
    ForecastItem& item = entry.items.emplace_back();
    // basePeriod is the last period already drawn. Base 100 with periodCount 3 gives start 101 and
    // end 103.
    item.start = addPeriods(basePeriod, 1);
    item.end = addPeriods(basePeriod, entry.periodCount);
    assignDecimal(item.startPeriod, item.start);
    assignDecimal(item.endPeriod, item.end);
    // Each entry's seed differs by its title hash, and the sum wraps at 32 bits like the engine
    // seed.
    item.forecast = entry.plan->取下期预测(seed + entry.titleHash, m_random);
}

std::string ForecastEngine::formatEntry(const PlanEntry& entry, std::string_view prefix) const
{
    std::string text;
    if (entry.items.empty())
        return text;
    // Size the text from the newest line (every line is about as long; the
    // fixed pieces take at most 32 bytes), with room for the caller's closing
    // lines, so that one pass over the items writes it.
    const ForecastItem& newest = entry.items.back();
    // The estimate only needs to be close; if it is too small, the string simply grows.
    const std::size_t line = 2 * newest.startPeriod.size() + newest.startPeriod.size() + newest.forecast.size()
        + prefix.size() + entry.title.size() + 32;
    text.reserve(entry.items.size() * line + newest.forecast.size() + 256);
    for (const ForecastItem& item : entry.items) {
        text += item.startPeriod;
        // With one period, the line shows only the start period; otherwise it shows start→end.
        if (entry.periodCount != 1) {
            text += "→";
            text += item.endPeriod;
        }
        text += "期 ";
        // Style 1 puts the forecast in brackets on each line. Style 2 shows only the title and
        // then writes the newest forecast once after all lines.
        switch (entry.lineStyle) {
        case 1:
            text += prefix;
            text += entry.title;
            text += "【";
            text += item.forecast;
            text += "】 ";
            break;
        case 2:
            text += prefix;
            text += entry.title;
            text += ' ';
            break;
        default:
            continue; // no line body: the period pieces run on without line breaks
        }
        switch (item.status) {
        case ItemStatus::Hit:
            text += item.checkedPeriod;
            text += "期→中";
            break;
        case ItemStatus::Miss:
            text += item.checkedPeriod;
            text += "期→无";
            break;
        case ItemStatus::Open:
            text += "等开";
            break;
        }
        text += "\r\n";
    }
    if (entry.lineStyle == 2) {
        text += "\r\n\r\n ";
        text += entry.items.back().forecast;
        text += "\r\n";
    }
    return text;
}

std::string ForecastEngine::formatEntryAt(std::int32_t position) const
{
    const PlanEntry* entry = entryAt(position);
    // The engine name is the prefix written before each entry title.
    return entry ? formatEntry(*entry, m_engineName) : std::string();
}

std::string ForecastEngine::formatPlan(std::string_view title) const
{
    return formatEntryAt(findEntry(title));
}

} // namespace lanxing
