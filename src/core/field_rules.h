#pragma once
// The commit of an edited value, for every window: parse the typed text, apply the field's range rule
// and its cross-field rules, store it and say what changed. Each window declares its fields as one
// table of FieldRule over the state the table works on; commitRule walks an entry. Check boxes and
// combo boxes are tables of ChoiceRule in the same way.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/changes.h"
#include "core/text_format.h"
#include "core/text_value.h"

namespace zarp {

// What one commit did, for the window to show.
struct CommitOutcome {
    bool known = true;      // false: no such field
    bool accepted = false;  // a value (possibly corrected) was stored
    bool changed = false;   // the stored value differs from the previous one
    bool reset = false;     // the entry was refused and the field set to its stated value
    double value = 0;       // the value stored (when accepted)
    std::string text;       // what the field shows afterwards
    std::string message;    // modal message to show, empty for none
    Changes changes;        // what the windows must show anew
};

// The value on its way through a rule.
struct FieldValue {
    double v = 0;                // parsed (and possibly corrected) value
    std::string text;            // text of a real field
    bool textFromValue = false;  // rewrite the text of a real field from v
};

inline constexpr double kNoFieldLimit = std::numeric_limits<double>::infinity();

// One edit field. The order of one commit: parse (integer or real); unreadable text gives `bad` and
// restores the old value, or sets `badText`; a value outside (above, atMost] gives `outside` and sets
// `badText` (or restores); a value below `atLeast` is raised to it with `belowMessage`, or, unless
// `raiseToAtLeast`, refused as unreadable text is (with `belowMessage` when there is one); the silent
// clamp [lo, hi]; the field's own check; store; `after`. The outcome carries `changes` on every
// accepted commit, and Change::Results when the value changed (unless `keepsResults`, or
// `invalidateIf` says no); the caller makes the results stale.
template <class S>
struct FieldRule {
    const char* name;
    int32_t& (*iref)(S&) = nullptr;    // integer field, or
    TextValue& (*tref)(S&) = nullptr;  // real edit field (or sref below)
    const char* bad = nullptr;         // message for unreadable text; nullptr: none
    double lo = 1, hi = 0;             // silent clamp; lo > hi: none
    // Range or cross-field rule after parsing. Returns false to reject the entry: the old value is
    // restored and the outcome's message shown.
    bool (*check)(S&, FieldValue&, CommitOutcome&) = nullptr;
    Changes changes = Change::None;  // shown anew after every accepted commit
    const char* badText = nullptr;   // unreadable (or outside) text sets this instead of restoring
    const char* outside = nullptr;   // message for a value not in (above, atMost]; nullptr: no limit
    double above = -kNoFieldLimit, atMost = kNoFieldLimit;
    bool (*invalidateIf)(const S&) = nullptr;               // a change makes results stale only if true
    void (*after)(S&, std::string_view control) = nullptr;  // after storing, before the text
    bool keepsResults = false;                              // a change leaves the results valid
    double atLeast = -kNoFieldLimit;                        // the "at least" bound
    const char* belowMessage = nullptr;
    bool raiseToAtLeast = false;         // below the bound: raised to it (true) or refused (false)
    std::string& (*sref)(S&) = nullptr;  // real field kept as its text only
    bool anyText = false;                // an sref field that keeps whatever is typed, read as no number
};

// Accessors of a setting for a table entry: ZARP_FIELD_INT(S, settings.alg.iAreaStep), ...
#define ZARP_FIELD_INT(S, path) [](S& r) -> int32_t& { return r.path; }
#define ZARP_FIELD_TEXT(S, path) [](S& r) -> ::zarp::TextValue& { return r.path; }
#define ZARP_FIELD_STRING(S, path) [](S& r) -> std::string& { return r.path; }

// The entry named `control` in a table of rules or choices; nullptr when it has none.
template <class Rule>
const Rule* findRule(const std::vector<Rule>& rules, std::string_view control) {
    for (const auto& r : rules)
        if (control == r.name) return &r;
    return nullptr;
}

// The control names of a table, in its order.
template <class Rule>
std::vector<std::string> ruleNames(const std::vector<Rule>& rules) {
    std::vector<std::string> n;
    for (const auto& r : rules) n.emplace_back(r.name);
    return n;
}

// The text a field of a table shows for its current setting.
template <class S>
std::string ruleFieldText(const S& s, const FieldRule<S>& r) {
    auto& m = const_cast<S&>(s);
    if (r.iref) return std::to_string(r.iref(m));
    return r.tref ? r.tref(m).text : r.sref(m);
}

template <class S>
bool isRealRule(const FieldRule<S>& r) {
    return r.iref == nullptr;
}

namespace field_detail {

template <class S>
double storedValue(S& s, const FieldRule<S>& r) {
    if (r.iref) return r.iref(s);
    if (r.tref) return r.tref(s).value;
    return parseReal(r.sref(s)).value_or(0.0);
}

}  // namespace field_detail

// One commit by one rule.
template <class S>
CommitOutcome commitRule(S& s, const FieldRule<S>& r, std::string_view typed) {
    CommitOutcome o;
    const bool isInt = r.iref != nullptr;
    const std::string oldText = ruleFieldText(s, r);
    const double oldValue = field_detail::storedValue(s, r);

    const auto parse = [isInt](std::string_view text) -> std::optional<double> {
        if (isInt) {
            if (auto p = parseInt(text)) return *p;
            return std::nullopt;
        }
        return parseReal(text);
    };
    if (r.anyText) {
        // A note kept with the parameters: stored as typed.
        r.sref(s) = std::string(typed);
        o.accepted = true;
        if (r.after) r.after(s, r.name);
        o.text = r.sref(s);
        o.changed = o.text != oldText;
        o.changes = r.changes;
        if (o.changed && !r.keepsResults && (!r.invalidateIf || r.invalidateIf(s)))
            o.changes |= Change::Results;
        return o;
    }
    FieldValue v;
    const std::optional<double> p = parse(typed);
    if (p) {
        v.v = *p;
        if (!isInt) v.text = std::string(typed);
    }
    const bool outside = p && r.outside && (!(v.v > r.above) || v.v > r.atMost);
    const bool below = p && !outside && v.v < r.atLeast;
    if (below && r.raiseToAtLeast) {
        v.v = r.atLeast;
        v.textFromValue = true;
        if (r.belowMessage) o.message = r.belowMessage;
    }
    if (!p || outside || (below && !r.raiseToAtLeast)) {
        if (outside)
            o.message = r.outside;
        else if (below && r.belowMessage)
            o.message = r.belowMessage;
        else if (r.bad)
            o.message = r.bad;
        if (!r.badText) {
            o.text = oldText;
            return o;
        }
        // The field's stated value replaces the refused entry.
        v.v = parse(r.badText).value_or(0.0);
        v.text = r.badText;
        v.textFromValue = false;
        o.reset = true;
    } else {
        if (r.lo <= r.hi) {
            double c = std::clamp(v.v, r.lo, r.hi);
            if (c != v.v) v.v = c, v.textFromValue = true;
        }
        if (r.check) {
            double before = v.v;
            if (!r.check(s, v, o)) {
                o.text = oldText;
                return o;
            }
            if (v.v != before && v.text.empty()) v.textFromValue = true;
        }
    }

    if (isInt) {
        // A rule's correction may leave the integer's range: that entry is refused like bad text.
        const auto iv = checkedTruncToInt(v.v, INT32_MIN, INT32_MAX);
        if (!iv) {
            if (r.bad) o.message = r.bad;
            o.text = oldText;
            return o;
        }
        r.iref(s) = static_cast<int32_t>(*iv);
    } else {
        std::string text = v.textFromValue ? formatGeneral(v.v, 15) : v.text;
        if (r.tref) {
            r.tref(s) = TextValue{std::move(text), v.v};
        } else {
            r.sref(s) = std::move(text);
        }
    }
    o.accepted = true;
    if (r.after) r.after(s, r.name);
    o.text = ruleFieldText(s, r);
    o.value = field_detail::storedValue(s, r);
    o.changed = o.value != oldValue || o.text != oldText;
    o.changes = r.changes;
    if (o.changed && !r.keepsResults && (!r.invalidateIf || r.invalidateIf(s))) o.changes |= Change::Results;
    return o;
}

// The commit of `control` by its entry in `rules`; known = false when it has none.
template <class S>
CommitOutcome commitWithRules(S& s, const std::vector<FieldRule<S>>& rules, std::string_view control,
                              std::string_view typed) {
    const FieldRule<S>* r = findRule(rules, control);
    if (!r) {
        CommitOutcome o;
        o.known = false;
        return o;
    }
    return commitRule(s, *r, typed);
}

// A check box (bref) or a combo or list box (iref). A change of a choice that `invalidates` makes the
// results stale.
template <class S>
struct ChoiceRule {
    const char* name;
    int& (*iref)(S&) = nullptr;
    bool& (*bref)(S&) = nullptr;
    bool invalidates = true;
};

template <class S>
int choiceRuleValue(const S& s, const ChoiceRule<S>& c) {
    auto& m = const_cast<S&>(s);
    return c.bref ? (c.bref(m) ? 1 : 0) : c.iref(m);
}

template <class S>
void storeChoice(S& s, const ChoiceRule<S>& c, int value) {
    if (c.bref)
        c.bref(s) = value != 0;
    else
        c.iref(s) = value;
}

// Numeric key filter: digits, signs, "." and exponents. Integer fields take the same keys as real
// ones: a point or an exponent dropped there silently would leave digits the user never meant
// ("16000.5" read as 160005, "1e3" as 13), so the text reaches the commit, which refuses it with the
// field's message.
bool acceptsFieldKey(bool realField, char key);

}  // namespace zarp
