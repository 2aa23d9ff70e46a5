// Keys nested deeper than a thread's stack would take if the writers called themselves
// once per level: a file with one long section header builds such a tree.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "NwIni.h"
#include "RtlStreams.h"

namespace {

constexpr int kDepth = 3000;
constexpr size_t kSmallStack = 128 * 1024;

struct TDeepRun {
  bool Binary = false;
  bool Done = false;
  bool KeyFound = false;
};

void* SaveAndReloadDeepTree(void* arg) {
  auto* run = static_cast<TDeepRun*>(arg);
  std::string header = "[k";
  for (int i = 1; i < kDepth; ++i) header += "\\k";
  header += "]\r\nv=1\r\n";
  TNwIniFile source, copy;
  TMemoryStream text(header);
  source.LoadFromStream(text);
  source.SetBinaryMode(run->Binary);
  copy.SetBinaryMode(run->Binary);
  TMemoryStream saved;
  source.SaveToStream(saved);
  saved.SetPosition(0);
  copy.LoadFromStream(saved);
  int32_t v = 0;
  run->KeyFound = copy.ReadInteger(header.substr(0, header.find(']')).replace(0, 1, "\\"), "v", 0, v) && v == 1;
  run->Done = true;
  return nullptr;
}

TEST(NwIniDeepTree, SavesWithoutRecursionInTextAndBinary) {
  for (bool binary : {false, true}) {
    TDeepRun run;
    run.Binary = binary;
    pthread_attr_t attr;
    ASSERT_EQ(0, pthread_attr_init(&attr));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attr, kSmallStack));
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, &attr, SaveAndReloadDeepTree, &run));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(run.Done) << (binary ? "binary" : "text");
    EXPECT_TRUE(run.KeyFound) << (binary ? "binary" : "text");
  }
}

}  // namespace
