# The data cmake/Tiers.cmake writes for a tier, by hand, for two fixture tiers.
set(TIER_NAME low)
set(TIER_ROOT "${CMAKE_CURRENT_LIST_DIR}")
set(TIER_FOLDERS "low")
set(TIER_FILES "")
set(TIER_REACH "low")
set(TIER_OWNERS "low/>low;high/>high")
