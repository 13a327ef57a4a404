// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"
#include "plans/plan_prototypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lanxing {

enum class ItemStatus : std::int32_t { Open = 0, Miss = 1, Hit = 2 };

// One forecast of a plan and its outcome so far.
struct ForecastItem {
    std::string startPeriod;   // first period the forecast covers
    std::string endPeriod;     // last period it covers
    ItemStatus status = ItemStatus::Open;
    std::string forecast;      // the text the plan produced
    std::string checkedPeriod; // period of the draw most recently judged against it
    std::string drawNumbers;   // numbers text of that draw
    std::int64_t start = 0;    // startPeriod and endPeriod as numbers
    std::int64_t end = 0;
};

// An adopted plan with its forecasts, oldest first.
struct PlanEntry {
    std::string title;
    std::unique_ptr<PlanType> plan;
    std::uint32_t titleHash = 0; // 0 to 16777215, mixed into every forecast seed
    std::vector<ForecastItem> items;
    std::int32_t lineStyle = 0;
    std::int32_t periodCount = 0;

    PlanEntry() = default;
    PlanEntry(PlanEntry&&) noexcept = default;
    PlanEntry& operator=(PlanEntry&&) noexcept = default;
    PlanEntry(const PlanEntry& other);
    PlanEntry& operator=(const PlanEntry& other);
};

// Holds the adopted plans, applies every draw to them (judge the open forecast,
// make the next one once it is closed) and lays out their plan lines.
//
// Every forecast is made the same way, whether a draw is replayed from the
// stored history or has just arrived: from the seed engine-name hash + period
// + the caller's seed addend (wrapping to 32 bits) plus the entry's title hash.
// No forecast ever depends on a draw that comes after it.
class ForecastEngine {
public:
    ForecastEngine() = default;
    ForecastEngine(const ForecastEngine& other);
    ForecastEngine& operator=(const ForecastEngine& other);

    // --- configuration ---
    void clearAll();
    // Empties every entry's forecasts; entries and their settings stay.
    void clearItems();
    // When on, an entry in which at least two of the three newest forecasts
    // missed is emptied after a closing miss.
    void setResetOnMisses(bool on) { m_resetOnMisses = on; }
    bool resetOnMisses() const { return m_resetOnMisses; }
    // Most items one entry keeps; 0 means no limit.
    void setHistoryCap(std::int32_t cap) { m_historyCap = cap; }
    std::int32_t historyCap() const { return m_historyCap; }
    // onlyNamed: the first entry titled `title`; otherwise every entry.
    void setEntryPeriodCount(std::int32_t value, std::string_view title, bool onlyNamed);
    void setEntryLineStyle(std::int32_t value, std::string_view title, bool onlyNamed);
    // Sets the name written in front of every plan line; returns its hash.
    std::uint32_t setEngineName(std::string name);
    const std::string& engineName() const { return m_engineName; }
    std::uint32_t engineNameHash() const { return m_engineNameHash; }

    // --- entries ---
    // Adopts a plan by its name; false (nothing added) when the name is not
    // recognised or carries a value its plan class cannot serve.
    bool adoptPlanByName(const std::string& planText, const std::string& title, std::int32_t periodCount);
    // Appends an entry holding a clone of the configured plan.
    void appendEntry(const PlanType& prototype);
    // Removes the first entry with that title; 1, or 0 when there is none.
    std::int32_t removeEntry(std::string_view title);
    // 1-based position of the first entry titled `title`; 0 when none.
    std::int32_t findEntry(std::string_view title) const;
    std::int32_t entryCount() const { return static_cast<std::int32_t>(m_entries.size()); }
    // Empty text outside 1..entryCount.
    std::string entryTitleAt(std::int32_t position) const;
    // Deep copy of the entry; `out` is left unchanged when there is none.
    void copyEntryAt(std::int32_t position, PlanEntry& out) const;
    void copyEntry(std::string_view title, PlanEntry& out) const;
    // The newest item's forecast; empty when there is no such entry or item.
    std::string currentForecastAt(std::int32_t position) const;
    std::string currentForecast(std::string_view title) const;

    // --- draws ---
    // Applies one draw to every entry. False, with nothing changed, unless
    // `numbers` splits at "," into exactly ten parts. A `seedAddend` of 0
    // leaves everything unchanged (the result is still true).
    // The period is read from its leading digits, as periodPlus reads it.
    bool processDraw(std::string_view period, std::string_view numbers, std::int32_t seedAddend);
    // The same for a draw already read (see readDraw): nothing is parsed.
    void processDraw(std::int64_t period, const DrawOrder& numbers, std::int32_t seedAddend);

    // --- plan lines ---
    std::string formatEntry(const PlanEntry& entry, std::string_view prefix) const;
    // Empty text outside 1..entryCount.
    std::string formatEntryAt(std::int32_t position) const;
    std::string formatPlan(std::string_view title) const;

    // --- helpers ---
    // Splits at "," into `out`; true when there are exactly ten parts.
    static bool splitNumbers(std::string_view numbers, std::vector<std::string>& out);
    // Decimal text of the period's integer + n. Periods are read as 64-bit
    // integers from their leading digits, so long period numbers stay right.
    static std::string periodPlus(std::string_view period, std::int64_t n);
    // period + n, saturating at the ends of the 64-bit range.
    static std::int64_t addPeriods(std::int64_t period, std::int64_t n);
    // True when at least `needed` of the `window` newest items have `status`;
    // with `consecutive`, the first newer item of another status ends it false.
    static bool recentRun(const PlanEntry& entry, ItemStatus status, std::int32_t window,
                          std::int32_t needed, bool consecutive);
    // MD5 of the GBK bytes of the title: the first 6 hex digits as a number.
    static std::uint32_t titleHashOf(std::string_view title);
    // MD5 of the GBK bytes of the name: the first 8 hex digits as a 32-bit
    // two's-complement integer, then its absolute value.
    static std::uint32_t engineNameHashOf(std::string_view name);

    // Entries in adoption order, for reading.
    const std::vector<PlanEntry>& entries() const { return m_entries; }

private:
    const PlanEntry* entryAt(std::int32_t position) const;
    void applyDraw(std::int64_t drawPeriod, std::string_view numbers, const DrawNumbers& numberList,
                   std::int32_t seedAddend);
    // The ten numbers into m_numberScratch, two digits each.
    void setNumberScratch(const DrawOrder& numbers);
    void generateForecast(PlanEntry& entry, std::int64_t basePeriod, std::uint32_t seed);
    // The open forecast's periods have all gone by without a draw that closed
    // it (the service drew none in some of them, or the day's numbering
    // started again): it closes as a miss at the last draw that judged it, or
    // is dropped when no draw of its periods came at all. A forecast is only
    // ever judged by draws of its own periods.
    void closeExpired(PlanEntry& entry);
    static void initEntryFromPlan(PlanEntry& entry);

    std::string m_engineName;
    std::uint32_t m_engineNameHash = 0;
    std::vector<PlanEntry> m_entries;
    std::int32_t m_historyCap = 0;
    bool m_resetOnMisses = true;
    PlanPrototypes m_prototypes;
    // The one generator this engine's plans draw from: engines never share it.
    SharedRandom m_random;
    // Reused by processDraw to avoid reallocating: the numbers as the plans
    // read them, and as text for a draw that came as values.
    DrawNumbers m_numberScratch;
    std::string m_numbersText;
};

} // namespace lanxing
