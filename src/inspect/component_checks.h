// The tests of the pure component directory: what its own fields say of
// each other. The CAS registry number's check digit, the molar mass against
// the formula, Zc against Pc·Vc/(R·Tc), the vapour pressure at the normal
// boiling point against 101.325 kPa, and Tm < Tb < Tc. Every field is taken
// through the profile's roles and units; a field the profile gives no role
// makes its tests not applicable.
#ifndef MORVEX_INSPECT_COMPONENT_CHECKS_H_
#define MORVEX_INSPECT_COMPONENT_CHECKS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/assessment.h"
#include "inspect/profile.h"

namespace morvex::inspect {

// The check digit of the CAS registry number whose other digits are
// `digits` (no hyphens): the k-th digit from the right weighted k, the sum
// modulo 10. Nothing when `digits` holds anything but digits or is empty.
std::optional<int> CasCheckDigit(std::string_view digits);

// The molar mass in kg/mol of a molecular formula such as "C2H6O",
// "Ca(OH)2" or "CH3(CH2)4CH3", from the standard atomic weights. Nothing
// when it cannot be read or names an element the table does not hold;
// *why then says what.
std::optional<double> FormulaMolarMass(std::string_view formula, std::string* why);

// One component as its tests take it: its texts trimmed, its values in SI
// (an unset value: the profile gives the field no role, or it is stored as
// 0, which is how an export leaves a value out).
struct ComponentFacts {
  int64_t number = 0;
  std::string name;
  std::string cas_number;
  std::string formula;
  std::optional<double> molar_mass;                // kg/mol
  std::optional<double> critical_temperature;      // K
  std::optional<double> critical_pressure;         // Pa
  std::optional<double> critical_compressibility;  // 1
  std::optional<double> critical_volume;           // m3/mol
  std::optional<double> normal_boiling_point;      // K
  std::optional<double> melting_point;             // K
  std::optional<std::array<double, 3>> antoine;    // A, B, C as stored
  bool names_vapour_pressure = false;              // the profile names the equation
};

// The facts of component `number` from its STOFF.DAT record.
ComponentFacts ComponentFactsOf(const Profile& profile, int64_t number,
                                std::span<const std::byte> record);

// The component's vapour pressure in Pa at `kelvin` through the profile's
// equation; nothing without an equation or constants.
std::optional<double> ComponentVapourPressure(const Profile& profile, const ComponentFacts& facts,
                                              double kelvin);

// The directory's tests of one component. A filed boiling point below the
// melting point is no failure (a substance that sublimes has its
// sublimation point filed as Tb): *warnings gets a line that says so.
std::vector<TestResult> AssessComponent(const Profile& profile, const ComponentFacts& facts,
                                        std::vector<std::string>* warnings);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_COMPONENT_CHECKS_H_
