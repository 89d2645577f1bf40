# The data cmake/Tiers.cmake writes for a tier, by hand, for two fixture tiers.
set(TIER_NAME high)
set(TIER_ROOT "${CMAKE_CURRENT_LIST_DIR}")
set(TIER_FOLDERS "high")
set(TIER_FILES "")
set(TIER_REACH "high;low")
set(TIER_OWNERS "low/>low;high/>high")
