/*
 * Judges each key alone, so malformed text such as "1e+-" passes here.
 */
#include "core/field_rules.h"

namespace zarp {

bool acceptsFieldKey(bool, char key) {
    if ((key >= '0' && key <= '9') || key == '+' || key == '-' || key == '\b') return true;
    return key == '.' || key == 'E' || key == 'e';
}

}  // namespace zarp
