// The COM identity of the handler and the module counts that decide when Explorer may
// unload the DLL.
#include <gtest/gtest.h>

#include <thread>

#include "ShellEnvironment.h"

namespace {

// The handler's class factory through COM; null when COM refuses it.
IClassFactory* GetFactory() {
  IClassFactory* Factory = nullptr;
  if (FAILED(CoGetClassObject(HandlerClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void**>(&Factory))))
    return nullptr;
  return Factory;
}

class Module : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(Factory = GetFactory(), nullptr); }
  void TearDown() override {
    if (Factory) Factory->Release();
  }
  IClassFactory* Factory = nullptr;
};

TEST_F(Module, CanUnloadOnlyWhenNoFactoryReferenceLockOrHandlerIsLeft) {
  EXPECT_EQ(Installed().CanUnloadNow(), S_FALSE) << "a factory reference is held";
  Factory->Release();
  Factory = nullptr;
  EXPECT_EQ(Installed().CanUnloadNow(), S_OK);

  ASSERT_NE(Factory = GetFactory(), nullptr);
  ASSERT_EQ(Factory->LockServer(TRUE), S_OK);
  Factory->Release();
  Factory = nullptr;
  EXPECT_EQ(Installed().CanUnloadNow(), S_FALSE) << "a lock is held";
  {
    THandler Handler;
    ASSERT_EQ(Handler.Created, S_OK);
    IClassFactory* Again = GetFactory();
    ASSERT_NE(Again, nullptr);
    Again->LockServer(FALSE);
    // An unlock without a lock must not hide the live handler.
    Again->LockServer(FALSE);
    Again->Release();
    EXPECT_EQ(Installed().CanUnloadNow(), S_FALSE) << "a handler lives";
  }
  EXPECT_EQ(Installed().CanUnloadNow(), S_OK);
  ASSERT_NE(Factory = GetFactory(), nullptr);
}

TEST_F(Module, HandlersAnswerTheirInterfacesOnly) {
  IUnknown* Object = nullptr;
  ASSERT_EQ(Factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&Object)), S_OK);
  const IID Answered[] = {IID_IUnknown, IID_ISupportErrorInfo, IID_IShellExtInit, IID_IContextMenu};
  ISupportErrorInfo* Errors = nullptr;
  ASSERT_EQ(Object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&Errors)), S_OK);
  for (const IID& Iid : Answered) {
    IUnknown* Other = nullptr;
    EXPECT_EQ(Object->QueryInterface(Iid, reinterpret_cast<void**>(&Other)), S_OK);
    // One identity: IUnknown is the same pointer whichever interface it is asked from.
    IUnknown* Identity = nullptr;
    ASSERT_EQ(Other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&Identity)), S_OK);
    EXPECT_EQ(Identity, Object);
    Identity->Release();
    Other->Release();
    EXPECT_EQ(Errors->InterfaceSupportsErrorInfo(Iid), S_OK);
  }
  const IID Refused[] = {IID_IClassFactory, IID_IContextMenu2, IID_IDataObject};
  for (const IID& Iid : Refused) {
    void* Other = &Other;
    EXPECT_EQ(Object->QueryInterface(Iid, &Other), E_NOINTERFACE);
    EXPECT_EQ(Other, nullptr);
    EXPECT_EQ(Errors->InterfaceSupportsErrorInfo(Iid), S_FALSE);
  }
  Errors->Release();
  EXPECT_EQ(Object->Release(), 0u);

  // Two creations, two objects.
  IUnknown *a = nullptr, *b = nullptr;
  ASSERT_EQ(Factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(Factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_NE(a, b);
  a->Release();
  b->Release();
}

TEST_F(Module, CreationRefusesAggregationAndUnknownInterfacesAndKeepsNothing) {
  Factory->Release();  // only the objects count now
  Factory = nullptr;
  ASSERT_EQ(Installed().CanUnloadNow(), S_OK);
  IClassFactory* f = GetFactory();
  ASSERT_NE(f, nullptr);
  IUnknown* Outer = f;  // any object will do as the would-be outer one
  const struct {
    IUnknown* Outer;
    const IID* Iid;
    HRESULT Result;
  } Cases[] = {
      {Outer, &IID_IContextMenu, CLASS_E_NOAGGREGATION},
      {Outer, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {nullptr, &IID_IClassFactory, E_NOINTERFACE},
  };
  for (const auto& c : Cases) {
    void* Object = &Object;
    EXPECT_EQ(f->CreateInstance(c.Outer, *c.Iid, &Object), c.Result);
    EXPECT_EQ(Object, nullptr);
  }
  EXPECT_EQ(f->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  f->Release();
  EXPECT_EQ(Installed().CanUnloadNow(), S_OK) << "a refused creation left an object behind";
  ASSERT_NE(Factory = GetFactory(), nullptr);
}

TEST_F(Module, HandlersOnEightThreadsAtOnceLeaveTheCountsAtZero) {
  std::vector<std::thread> Threads;
  std::atomic<int> Failures{0};
  for (int t = 0; t < 8; ++t)
    Threads.emplace_back([&] {
      if (FAILED(CoInitialize(nullptr))) {
        ++Failures;
        return;
      }
      for (int i = 0; i < 50; ++i) {
        THandler Handler;
        if (Handler.Created != S_OK || Handler.InitializeWith({L"C:\\a.txt"}) != S_OK) ++Failures;
        HMENU Menu = CreatePopupMenu();
        if (Handler.Menu && Handler.Menu->QueryContextMenu(Menu, 0, 1, 100, 0) != MAKE_HRESULT(0, 0, 25))
          ++Failures;
        DestroyMenu(Menu);
      }
      CoUninitialize();
    });
  for (std::thread& t : Threads) t.join();
  EXPECT_EQ(Failures.load(), 0);
  Factory->Release();
  Factory = nullptr;
  EXPECT_EQ(Installed().CanUnloadNow(), S_OK);
  ASSERT_NE(Factory = GetFactory(), nullptr);
}

}  // namespace
