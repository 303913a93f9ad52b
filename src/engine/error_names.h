// Every error name the engine reports, defined once. Each names a row of the
// shipped "ErrorMessages.db" (field "Name") whose message the report shows;
// a data test reads this header and checks that every name has a row. A new
// error gets its constant here and its row in the table.
#pragma once

inline constexpr const char kErrArrayNotFound[] = "ArrayNotFound";
inline constexpr const char kErrArrayTooLarge[] = "ArrayTooLarge";
inline constexpr const char kErrBadArrayDim[] = "BadArrayDim";
inline constexpr const char kErrBadPassword[] = "BadPassword";
inline constexpr const char kErrBadSuffix[] = "BadSuffix";
inline constexpr const char kErrCaseValueNotFound[] = "CaseValueNotFound";
inline constexpr const char kErrDeadlock[] = "Deadlock";
inline constexpr const char kErrIfNotFound[] = "IfNotFound";
inline constexpr const char kErrInterpretationLimit[] = "InterpretationLimit";
inline constexpr const char kErrLowRAM[] = "LowRAM";
inline constexpr const char kErrMissingClosure[] = "MissingClosure";
inline constexpr const char kErrMissingOrZeroLenFile[] = "MissingOrZeroLenFile";
inline constexpr const char kErrNameTooLong[] = "NameTooLong";
inline constexpr const char kErrNestingTooDeep[] = "NestingTooDeep";
inline constexpr const char kErrNoGroupChecker[] = "NoGroupChecker";
inline constexpr const char kErrPrefsNotSaved[] = "PrefsNotSaved";
inline constexpr const char kErrQuitFeedback[] = "QuitFeedback";
inline constexpr const char kErrRequiredField[] = "RequiredField";
inline constexpr const char kErrRequiredParam[] = "RequiredParam";
inline constexpr const char kErrSwitchNotFound[] = "SwitchNotFound";
inline constexpr const char kErrSwitchValueNotFound[] = "SwitchValueNotFound";
inline constexpr const char kErrTableNotBuilt[] = "TableNotBuilt";
inline constexpr const char kErrTemplateNotFound[] = "TemplateNotFound";
inline constexpr const char kErrUnexpectedClosure[] = "UnexpectedClosure";
inline constexpr const char kErrWrongIndex[] = "WrongIndex";
