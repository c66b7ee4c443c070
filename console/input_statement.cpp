#include "console/input_statement.h"

#include "console/field_conversion.h"
#include "console/line_editor.h"
#include "console/message_table.h"

namespace kelvaro {
namespace {

// Prompts, reads and converts until the answer is one field of the kind;
// returns the accepted field. Errors 6 and 13 of the conversion are shown
// and refused here; every other way out of line entry leaves by exception.
FieldResult acceptedField(Console& console, std::string_view prompt, FieldKind kind, AnswerLine& answer)
{
    ConsoleOutput& screen = console.output;
    for (;;) {
        if (!prompt.empty()) screen.writeText(prompt);
        screen.writeChar('?');
        screen.writeChar(' ');
        std::string_view line = editAnswerLine(console, answer);
        screen.endLine();
        FieldResult field = convertField(line, kind);
        if (field.outcome == FieldResult::Outcome::accepted) return field;
        if (field.outcome == FieldResult::Outcome::runTimeError) {
            screen.endLine();
            screen.writeText(errorText(field.errorNumber));
        }
        // The target keeps its value; the question line is not written again.
        screen.endLine();
        screen.writeText(*messageText(messageRedoFromStart));
        screen.endLine();
    }
}

}  // namespace

void inputStatement(Console& console, std::string_view prompt, std::string& target)
{
    FieldResult field = acceptedField(console, prompt, FieldKind::text, console.answer);
    // A copy of the field's characters, into the target's own storage.
    target.assign(field.text);
}

void inputStatement(Console& console, std::string_view prompt, float& target)
{
    target = acceptedField(console, prompt, FieldKind::single, console.answer).single;
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

}  // namespace kelvaro
