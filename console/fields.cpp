#include "console/fields.h"

#include "console/input_source.h"

namespace pellith::console {

Field takeField(FieldKind, std::size_t) {
    return {};
}
std::string takeTextField() {
    return takeField(FieldKind::Text, kTextFieldMax).bytes;
}
uint16_t takeNumberField() {
    return 0;
}
uint16_t numberFieldValue(std::string_view, bool) {
    return 0;
}

}  // namespace pellith::console
