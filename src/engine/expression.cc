// Compilation and evaluation of layout expressions (first version: interface only).
#include "engine/expression.h"

namespace tolmreports::engine {

class CompiledExpression {};

std::shared_ptr<const CompiledExpression> CompileExpression(std::string_view text, ExpressionScope& scope) {
  throw ExpressionError("[" + std::string(text) + "]: expressions are not available yet");
}
std::string_view ExpressionText(const CompiledExpression& expression) { return {}; }
const FieldReference* SingleFieldReference(const CompiledExpression& expression) { return nullptr; }
bool UsesSystemVariable(const CompiledExpression& expression, SystemVariable v) { return false; }
Value Evaluate(const CompiledExpression& expression, const EvaluationContext& context, EvaluationState& state) {
  return Value();
}
bool EvaluateCondition(const CompiledExpression& expression, const EvaluationContext& context,
                       EvaluationState& state) {
  return false;
}
Template ParseTemplate(std::string_view text, ExpressionScope& scope) {
  return Template(std::string(text), {TemplatePart{std::string(text), nullptr}});
}

}  // namespace tolmreports::engine
