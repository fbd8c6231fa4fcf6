// The data model's two-condition rule ("when A holds, B may not"), as a data source adds
// it to a model's constraint list. The model keeps rules in the order they were added and
// does not evaluate them, so these are plain value types.
#pragma once

#include <variant>

#include "v2core/datasource.h"
#include "v2core/identifiers.h"

// Comparison numbers of a condition.
inline constexpr int32_t kConditionEquals = 27001;

// Options of one condition (none are used by the driver: the defaults).
struct ConditionOptions {};

// One side of a rule: feature `feature` compared with a boolean or an option value.
class Condition {
 public:
  using Operand = std::variant<bool, ValueId>;

  // The options carry nothing the model reads, so they are not kept.
  Condition(FeatureId feature, int32_t comparison, bool value, ConditionOptions = {})
      : feature_(feature), comparison_(comparison), operand_(value) {}
  Condition(FeatureId feature, int32_t comparison, const ValueId& value, ConditionOptions = {})
      : feature_(feature), comparison_(comparison), operand_(value) {}

  FeatureId GetFeatureId() const { return feature_; }
  int32_t GetComparison() const { return comparison_; }
  const Operand& GetOperand() const { return operand_; }

 private:
  FeatureId feature_;
  int32_t comparison_;
  Operand operand_;
};

// Options of a rule (none are used by the driver: the defaults).
struct ConstraintMkIIOptions {};

// A rule between two conditions: the first holding excludes the second.
class ConstraintMkIIDefinition : public Constraint {
 public:
  ConstraintMkIIDefinition(const Condition& first, const Condition& second, ConstraintMkIIOptions = {})
      : first_(first), second_(second) {}

  const Condition& GetFirst() const { return first_; }
  const Condition& GetSecond() const { return second_; }

 private:
  Condition first_;
  Condition second_;
};
