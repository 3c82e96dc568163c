/*
 * Converts staff profiles to and from JSON, makes changed copies of them and derives a role from
 * the stored role text. The text itself is what a profile holds; staffRole interprets it afresh on
 * each call, and isOwnerOrAdmin builds on that. Unfamiliar role text therefore counts as staff yet
 * is written back unchanged.
 */
#include "models/staff.h"

#include <rapidjson/document.h>

namespace venquil {

QString toString(StaffRole role) {
  switch (role) {
    case StaffRole::owner:
      return QStringLiteral("StaffRole.owner");
    case StaffRole::admin:
      return QStringLiteral("StaffRole.admin");
    case StaffRole::staff:
      // Leaves the switch for the shared return, which also serves a value outside the
      // enumerators.
      break;
  }
  return QStringLiteral("StaffRole.staff");
}

StaffRole Staff::staffRole() const {
  // The whole text must match apart from letter case: "OWNER" is an owner, but "owner" with a
  // space after it is staff.
  if (f_.role.compare(u"owner", Qt::CaseInsensitive) == 0) return StaffRole::owner;
  if (f_.role.compare(u"admin", Qt::CaseInsensitive) == 0) return StaffRole::admin;
  return StaffRole::staff;
}

bool Staff::isOwnerOrAdmin() const {
  const StaffRole r = staffRole();
  return r == StaffRole::owner || r == StaffRole::admin;
}

Staff Staff::copyWith(const Changes& changes) const {
  Fields f = f_;
  if (changes.name) f.name = *changes.name;
  if (changes.pin) f.pin = *changes.pin;
  // The optional fields are assigned whole, and only when a value is given. A copy can thus set
  // the phone to empty text but cannot turn it back to none.
  if (changes.profilePicturePath) f.profilePicturePath = changes.profilePicturePath;
  if (changes.phone) f.phone = changes.phone;
  if (changes.dob) f.dob = changes.dob;
  if (changes.timezone) f.timezone = changes.timezone;
  return Staff(std::move(f));
}

Staff Staff::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  return Staff({
      .id = r.text("id"),
      .companyId = r.text("companyId"),
      .name = r.text("name"),
      .role = r.text("role", QStringLiteral("staff")),
      .pin = r.text("pin"),
      .profilePicturePath = r.optionalText("profilePicturePath"),
      .phone = r.optionalText("phone"),
      .dob = r.optionalText("dob"),
      .timezone = r.optionalText("timezone"),
      .ownerUid = r.optionalText("ownerUid"),
  });
}

json::Value Staff::toJson(json::Allocator& alloc) const {
  json::Value v;
  // Writes the role text as held, not the result of staffRole, so its letter case survives.
  json::ObjectWriter(v, alloc)
      .text("id", f_.id)
      .text("companyId", f_.companyId)
      .text("name", f_.name)
      .text("role", f_.role)
      .text("pin", f_.pin)
      .optionalText("profilePicturePath", f_.profilePicturePath)
      .optionalText("phone", f_.phone)
      .optionalText("dob", f_.dob)
      .optionalText("timezone", f_.timezone)
      .optionalText("ownerUid", f_.ownerUid);
  return v;
}

}  // namespace venquil
