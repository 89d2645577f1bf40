#include "data/UpdateVersion.h"

#include <fmt/format.h>

#include <algorithm>

#include "data/DataService.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "state/Global.h"

namespace {
constexpr const char* kFixVersionKey = "FixVersion";
}

void UpdateVersion::Fix() {
  FixVersion(Version);
  IsSuccess = true;
}

std::vector<UpdateVersion>& UpdateVersion::Versions() {
  static std::vector<UpdateVersion> versions = [] {
    std::vector<UpdateVersion> list;
    UpdateVersion refreshCatalogue;
    refreshCatalogue.Version = 1;
    refreshCatalogue.DatabaseName = Global::dataName;
    refreshCatalogue.OldDatabaseName = Global::dataName;
    refreshCatalogue.Handle = [](UpdateVersion& step) {
      UpdateVersionFun();
      step.Fix();
    };
    list.push_back(std::move(refreshCatalogue));
    std::sort(list.begin(), list.end(),
              [](const UpdateVersion& a, const UpdateVersion& b) { return a.Version < b.Version; });
    return list;
  }();
  return versions;
}

int UpdateVersion::FixVersion() { return engine::PlayerPrefs::GetInt(kFixVersionKey, 0); }

void UpdateVersion::FixVersion(int version) {
  // Saved with the other settings at the end of the frame. Should the
  // process die before that, the step runs again, which every step must
  // tolerate (deleting a file that is already gone does nothing).
  engine::PlayerPrefs::SetInt(kFixVersionKey, version);
}

bool UpdateVersion::Check() {
  engine::Log::Info("UpdateVersionFunCheck:");
  const int applied = FixVersion();
  std::vector<UpdateVersion*> pending;
  for (UpdateVersion& step : Versions()) {
    if (step.Version > applied) pending.push_back(&step);
  }
  std::string numbers;
  for (const UpdateVersion* step : pending) {
    numbers += (numbers.empty() ? "" : ",") + std::to_string(step->Version);
  }
  engine::Log::Info(fmt::format("needUpdateVersions:[{}]", numbers));

  struct ClearCurrent {
    ~ClearCurrent() { CurrentUpdateVersion = nullptr; }
  } clearCurrent;
  for (UpdateVersion* step : pending) {
    engine::Log::Info(fmt::format("needUpdateVersions:{}", step->Version));
    CurrentUpdateVersion = step;
    step->IsSuccess = false;
    if (step->Handle) step->Handle(*step);
    if (!step->IsSuccess) {
      engine::Log::Warning(fmt::format("Database upgrade step {} did not finish", step->Version));
      return false;
    }
  }
  return std::all_of(pending.begin(), pending.end(), [](const UpdateVersion* step) { return step->IsSuccess; });
}

void UpdateVersion::UpdateVersionFun() {
  if (CurrentUpdateVersion == nullptr) return;
  // The new copy goes in first and replaces the old one in one step; a
  // package that cannot be installed leaves the old catalogue playing (the
  // step is not marked done and runs again at the next start).
  DataService::InstallFromPackage(CurrentUpdateVersion->DatabaseName);
  const std::string& old = CurrentUpdateVersion->OldDatabaseName;
  if (old != CurrentUpdateVersion->DatabaseName && DataService::Exists(old)) DataService::DelateDataBase(old);
}
