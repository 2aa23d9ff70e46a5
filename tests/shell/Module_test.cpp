// The COM identity of the handler and the module counts that decide when Explorer may
// unload the DLL.
#include <gtest/gtest.h>

#include <thread>

#include "ShellEnvironment.h"

namespace {

// The handler's class factory through COM; empty when COM refuses it.
TComPtr<IClassFactory> GetFactory() {
  TComPtr<IClassFactory> Factory;
  CoGetClassObject(HandlerClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, Factory.put_void());
  return Factory;
}

// A test starts with a live factory in Factory. That reference alone keeps CanUnloadNow at
// S_FALSE, so a test that expects S_OK has to reset it first.
class Module : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Factory = GetFactory()); }
  TComPtr<IClassFactory> Factory;
};

TEST_F(Module, CanUnloadOnlyWhenNoFactoryReferenceLockOrHandlerIsLeft) {
  EXPECT_EQ(Installed().CanUnloadNow(), S_FALSE) << "a factory reference is held";
  Factory.reset();
  EXPECT_EQ(Installed().CanUnloadNow(), S_OK);

  ASSERT_TRUE(Factory = GetFactory());
  ASSERT_EQ(Factory->LockServer(TRUE), S_OK);
  Factory.reset();
  EXPECT_EQ(Installed().CanUnloadNow(), S_FALSE) << "a lock is held";
  {
    THandler Handler;
    ASSERT_EQ(Handler.Created, S_OK);
    TComPtr<IClassFactory> Again = GetFactory();
    ASSERT_TRUE(Again);
    Again->LockServer(FALSE);
    // An unlock without a lock must not hide the live handler.
    Again->LockServer(FALSE);
    // Once this reference is gone, the handler alone must give S_FALSE. Had the extra unlock taken
    // a lock count from 0 to -1, it would cancel the handler's 1 in a summed count and report
    // S_OK.
    Again.reset();
    EXPECT_EQ(Installed().CanUnloadNow(), S_FALSE) << "a handler lives";
  }
  EXPECT_EQ(Installed().CanUnloadNow(), S_OK);
}

TEST_F(Module, HandlersAnswerTheirInterfacesOnly) {
  TComPtr<IUnknown> Object;
  ASSERT_EQ(Factory->CreateInstance(nullptr, IID_IUnknown, Object.put_void()), S_OK);
  const IID Answered[] = {IID_IUnknown, IID_ISupportErrorInfo, IID_IShellExtInit, IID_IContextMenu};
  TComPtr<ISupportErrorInfo> Errors;
  ASSERT_EQ(Object->QueryInterface(IID_ISupportErrorInfo, Errors.put_void()), S_OK);
  for (const IID& Iid : Answered) {
    TComPtr<IUnknown> Other;
    EXPECT_EQ(Object->QueryInterface(Iid, Other.put_void()), S_OK);
    ASSERT_TRUE(Other);
    // One identity: IUnknown is the same pointer whichever interface it is asked from.
    TComPtr<IUnknown> Identity;
    ASSERT_EQ(Other->QueryInterface(IID_IUnknown, Identity.put_void()), S_OK);
    EXPECT_EQ(Identity.get(), Object.get());
    EXPECT_EQ(Errors->InterfaceSupportsErrorInfo(Iid), S_OK);
  }
  const IID Refused[] = {IID_IClassFactory, IID_IContextMenu2, IID_IDataObject};
  for (const IID& Iid : Refused) {
    // Starts as a non-null pointer, its own address, so that nullptr afterwards proves the refusal
    // cleared it.
    void* Other = &Other;
    EXPECT_EQ(Object->QueryInterface(Iid, &Other), E_NOINTERFACE);
    EXPECT_EQ(Other, nullptr);
    EXPECT_EQ(Errors->InterfaceSupportsErrorInfo(Iid), S_FALSE);
  }
  Errors.reset();
  // release() detaches the pointer, so TComPtr does not release the object a second time. Release
  // returns the references left, and 0 shows that none of the queries above leaked one. Errors had
  // to go first or this would be 1.
  EXPECT_EQ(Object.release()->Release(), 0u);

  // Two creations, two objects.
  TComPtr<IUnknown> a, b;
  ASSERT_EQ(Factory->CreateInstance(nullptr, IID_IContextMenu, a.put_void()), S_OK);
  ASSERT_EQ(Factory->CreateInstance(nullptr, IID_IContextMenu, b.put_void()), S_OK);
  // Both are still held here, so the second object cannot have reused the address of a freed first
  // one.
  EXPECT_NE(a.get(), b.get());
}

TEST_F(Module, CreationRefusesAggregationAndUnknownInterfacesAndKeepsNothing) {
  Factory.reset();  // only the objects count now
  ASSERT_EQ(Installed().CanUnloadNow(), S_OK);
  TComPtr<IClassFactory> f = GetFactory();
  ASSERT_TRUE(f);
  IUnknown* Outer = f.get();  // any object will do as the would-be outer one
  // An outer object is refused even with IID_IUnknown, the one interface COM allows when
  // aggregating, so the refusal depends on Outer and not on the interface asked for.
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
  f.reset();
  EXPECT_EQ(Installed().CanUnloadNow(), S_OK) << "a refused creation left an object behind";
}

// 400 handlers, 50 on each of 8 threads, come and go while other threads do the same. An increment
// or decrement lost between threads could leave a count off zero, and the last check would fail.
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
        TMenuHandle Menu(CreatePopupMenu());
        // QueryContextMenu returns the largest id offset it used plus one. With ids from 1, a
        // result of 25 means a largest offset of 24, so id 25 is the highest.
        if (Handler.Menu && Handler.Menu->QueryContextMenu(Menu.get(), 0, 1, 100, 0) != MAKE_HRESULT(0, 0, 25))
          ++Failures;
      }
      CoUninitialize();
    });
  for (std::thread& t : Threads) t.join();
  EXPECT_EQ(Failures.load(), 0);
  Factory.reset();
  EXPECT_EQ(Installed().CanUnloadNow(), S_OK);
}

}  // namespace
