#include "SparseActionData.h"

#include <cwctype>

namespace {

bool IsIdentityName(std::wstring_view Name) {
  if (Name.size() < 3 || Name.size() > 50) return false;
  for (wchar_t C : Name)
    if (!(C < 128 && (std::iswalnum(C) || C == L'.' || C == L'-'))) return false;
  return true;
}

bool IsFamilyOf(std::wstring_view Family, std::wstring_view Name) {
  constexpr size_t kPublisherIdLength = 13;
  if (Family.size() != Name.size() + 1 + kPublisherIdLength || Family.substr(0, Name.size()) != Name ||
      Family[Name.size()] != L'_')
    return false;
  for (wchar_t C : Family.substr(Name.size() + 1))
    if (!((C >= L'0' && C <= L'9') || (C >= L'a' && C <= L'z'))) return false;
  return true;
}

// The script has no double quote: it travels as one quoted argument of the command line.
constexpr bool HasNoDoubleQuote(std::wstring_view Text) {
  for (wchar_t C : Text)
    if (C == L'"') return false;
  return true;
}

// Windows PowerShell 5.1 reaches the package API through its Windows Runtime projection.
// Every step is tried and reported; the exit code says whether one failed.
constexpr std::wstring_view kScript = LR"PS($ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
[Console]::OutputEncoding = New-Object Text.UTF8Encoding $false
$step = $env:VX_SPARSE_STEP
$name = $env:VX_SPARSE_NAME
$family = $env:VX_SPARSE_FAMILY
$folder = $env:VX_SPARSE_FOLDER
$package = $env:VX_SPARSE_PACKAGE
$script:failed = 0
try {
  Add-Type -AssemblyName System.Runtime.WindowsRuntime
  $null = [Windows.Management.Deployment.PackageManager, Windows.Management.Deployment, ContentType = WindowsRuntime]
  $asTask = [System.WindowsRuntimeSystemExtensions].GetMethods() | Where-Object {
    $_.Name -eq 'AsTask' -and $_.GetParameters().Count -eq 1 -and
      $_.GetParameters()[0].ParameterType.Name -eq 'IAsyncOperationWithProgress`2' } | Select-Object -First 1
  $asTask = $asTask.MakeGenericMethod([Windows.Management.Deployment.DeploymentResult], [Windows.Management.Deployment.DeploymentProgress])
  $manager = New-Object Windows.Management.Deployment.PackageManager
} catch {
  'failed: the package API of Windows PowerShell: ' + $_.Exception.Message
  exit 1
}
function Invoke-Step([string] $What, [scriptblock] $Start) {
  try {
    $operation = & $Start
    $task = $asTask.Invoke($null, @(, $operation))
    $null = $task.Wait(-1)
    'done: ' + $What
  } catch {
    $script:failed = 1
    $why = $_.Exception
    while ($why.InnerException) { $why = $why.InnerException }
    'failed: ' + $What + ': ' + $why.Message.Trim() + ' (0x' + $why.HResult.ToString('X8') + ')'
  }
}
function Get-Ours($Packages) { @($Packages | Where-Object { $_.Id.Name -eq $name }) }
switch ($step) {
  'register-user' {
    foreach ($old in (Get-Ours ($manager.FindPackagesForUser('')))) {
      $full = $old.Id.FullName
      Invoke-Step ('remove the earlier registration ' + $full) { $manager.RemovePackageAsync($full) }
    }
    $options = New-Object Windows.Management.Deployment.AddPackageOptions
    $options.ExternalLocationUri = New-Object Uri $folder
    Invoke-Step ('register ' + $package + ' for this user, external location ' + $folder) {
      $manager.AddPackageByUriAsync((New-Object Uri $package), $options) }
  }
  'unregister-user' {
    $found = Get-Ours ($manager.FindPackagesForUser(''))
    if ($found.Count -eq 0) { 'no registration of ' + $name + ' for this user' }
    foreach ($old in $found) {
      $full = $old.Id.FullName
      Invoke-Step ('remove ' + $full + ' for this user') { $manager.RemovePackageAsync($full) }
    }
  }
  'register-machine' {
    $options = New-Object Windows.Management.Deployment.StagePackageOptions
    $options.ExternalLocationUri = New-Object Uri $folder
    Invoke-Step ('stage ' + $package + ', external location ' + $folder) {
      $manager.StagePackageByUriAsync((New-Object Uri $package), $options) }
    Invoke-Step ('provision ' + $family + ' for all users') { $manager.ProvisionPackageForAllUsersAsync($family) }
  }
  'unregister-machine' {
    Invoke-Step ('deprovision ' + $family) { $manager.DeprovisionPackageForAllUsersAsync($family) }
    foreach ($old in (Get-Ours ($manager.FindPackages()))) {
      $full = $old.Id.FullName
      Invoke-Step ('remove ' + $full + ' for every user') {
        $manager.RemovePackageAsync($full, [Windows.Management.Deployment.RemovalOptions]::RemoveForAllUsers) }
    }
  }
  default { 'failed: unknown step ' + $step; $script:failed = 1 }
}
exit $script:failed
)PS";
static_assert(HasNoDoubleQuote(kScript), "the script must not hold a double quote");

}  // namespace

std::optional<TSparseActionData> ParseSparseActionData(std::wstring_view Data) {
  std::wstring_view Field[4];
  for (auto& F : Field) {
    const size_t Bar = Data.find(L'|');
    if (Bar == std::wstring_view::npos) return std::nullopt;
    F = Data.substr(0, Bar);
    Data.remove_prefix(Bar + 1);
  }
  const size_t Last = Data.rfind(L'|');
  if (Last == std::wstring_view::npos) return std::nullopt;
  TSparseActionData Out;
  if (Field[0] == L"machine")
    Out.Scope = ESparseScope::Machine;
  else if (Field[0] != L"user")
    return std::nullopt;
  Out.Force = Field[1] == L"1";
  if (!IsIdentityName(Field[2]) || !IsFamilyOf(Field[3], Field[2])) return std::nullopt;
  Out.Name.assign(Field[2]);
  Out.Family.assign(Field[3]);
  Out.Folder.assign(Data.substr(0, Last));
  Out.Package.assign(Data.substr(Last + 1));
  if (Out.Folder.empty()) return std::nullopt;
  return Out;
}

bool IsWindows11Build(std::wstring_view CurrentBuildNumber) {
  if (CurrentBuildNumber.empty() || CurrentBuildNumber.size() > 9) return false;
  unsigned long Build = 0;
  for (wchar_t C : CurrentBuildNumber) {
    if (C < L'0' || C > L'9') return false;
    Build = Build * 10 + static_cast<unsigned long>(C - L'0');
  }
  return Build >= kFirstWindows11Build;
}

std::wstring SparseStepName(bool Register, ESparseScope Scope) {
  std::wstring Step = Register ? L"register-" : L"unregister-";
  Step += Scope == ESparseScope::Machine ? L"machine" : L"user";
  return Step;
}

std::wstring_view SparseScriptText() { return kScript; }
