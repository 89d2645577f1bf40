// kuvo-pack: the publisher's tool for resource updates.
//
//   kuvo-pack keygen [--force] PREFIX
//       makes a signing key pair (an existing pair is replaced only with --force): PREFIX.key (private, keep it secret)
//       and PREFIX.pub (build the game with -DKUVO_SCRIPT_PUBLIC_KEY=<its text>)
//   kuvo-pack build --out DIR --url URL --version-num N [--version-show X.Y.Z]
//                   [--content DIR] [--scripts DIR --key PREFIX.key]
//       writes the server folder: bundles, the manifest, the signed script
//       bundle and version.txt
#include <cstdio>
#include <string>
#include <vector>

#include "ResourcePublisher.h"
#include "engine/core/Log.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kuvo-pack keygen [--force] PREFIX\n"
               "       kuvo-pack build --out DIR --url URL --version-num N [--version-show X.Y.Z]\n"
               "                       [--content DIR] [--scripts DIR --key FILE.key] [--config KEY=VALUE]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetStderrEnabled(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  std::string error;
  if (args[0] == "keygen") {
    const bool force = args.size() == 3 && args[1] == "--force";
    if (args.size() != 2 && !force) return Usage();
    const std::string prefix = args.back();
    if (!WriteSigningKeyPair(prefix, &error, force)) {
      std::fprintf(stderr, "kuvo-pack: %s\n", error.c_str());
      return 1;
    }
    std::printf("wrote %s.key (keep it secret) and %s.pub\n", prefix.c_str(), prefix.c_str());
    return 0;
  }
  if (args[0] != "build") return Usage();
  PublishOptions o;
  std::string keyFile;
  bool haveNum = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) return Usage();
    const std::string& v = args[++i];
    if (a == "--out")
      o.outDir = v;
    else if (a == "--url")
      o.updateUrl = v;
    else if (a == "--content")
      o.contentDir = v;
    else if (a == "--scripts")
      o.scriptsDir = v;
    else if (a == "--key")
      keyFile = v;
    else if (a == "--version-show")
      o.versionShow = v;
    else if (a == "--version-num") {
      try {
        o.versionNum = std::stoll(v);
        haveNum = true;
      } catch (const std::exception&) {
        return Usage();
      }
    } else if (a == "--config") {
      const size_t eq = v.find('=');
      if (eq == std::string::npos || v.find("a__") != 0) {
        std::fprintf(stderr, "kuvo-pack: --config takes a__KEY=VALUE\n");
        return 2;
      }
      o.extraConfig[v.substr(0, eq)] = v.substr(eq + 1);
    } else {
      return Usage();
    }
  }
  if (o.outDir.empty() || o.updateUrl.empty() || !haveNum) return Usage();
  if (o.updateUrl.back() != '/') o.updateUrl.push_back('/');
  if (!o.scriptsDir.empty()) {
    if (keyFile.empty()) {
      std::fprintf(stderr, "kuvo-pack: --scripts needs --key (the private key from kuvo-pack keygen)\n");
      return 2;
    }
    if (!ReadKeyFile(keyFile, o.privateKey, &error)) {
      std::fprintf(stderr, "kuvo-pack: %s\n", error.c_str());
      return 1;
    }
  }
  if (!PublishResources(o, &error)) {
    std::fprintf(stderr, "kuvo-pack: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote the server folder %s\n", o.outDir.string().c_str());
  return 0;
}
