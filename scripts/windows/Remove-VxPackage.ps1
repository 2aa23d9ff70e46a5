<#
.SYNOPSIS
  Removes the Vaultrix Files sparse package that Add-VxPackage.ps1 added, for the current user.

.DESCRIPTION
  Runs in Windows PowerShell 5.1, where the Appx module works:
    powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\scripts\windows\Remove-VxPackage.ps1
  Only the package goes: VxFiles.exe, VxShell64.dll and the classic handler's registration
  (regsvr32 or the MSI package) stay as they are, and so do the logos Add-VxPackage.ps1 put
  into the install folder's Assets folder and the signing certificate.

.PARAMETER Name
  The package's identity name (CMake cache variable VX_PACKAGE_NAME). Exactly one name: no
  wildcards.

.PARAMETER RestartExplorer
  Restarts Explorer afterwards, so that its menu drops the entry at once. Not from an
  elevated prompt: Explorer would then run with administrator rights.
#>
[CmdletBinding()]
param(
  # A package identity name: 3 to 50 letters, digits, periods and dashes. Get-AppxPackage
  # takes wildcards, and "*" would remove every package of the account.
  [ValidatePattern('^[A-Za-z0-9.-]{3,50}$')]
  [string] $Name = 'Norwend.VaultrixFiles',
  [switch] $RestartExplorer
)

# PowerShell 6 and later fail to load the Appx module; say how to run the script instead.
if ($PSVersionTable.PSEdition -ne 'Desktop') {
  $line = "powershell.exe -NoProfile -ExecutionPolicy Bypass -File `"$PSCommandPath`""
  foreach ($bound in $PSBoundParameters.GetEnumerator()) {
    if ($bound.Value -is [System.Management.Automation.SwitchParameter]) {
      if ($bound.Value.IsPresent) { $line += " -$($bound.Key)" }
    } else {
      $line += " -$($bound.Key) `"$($bound.Value)`""
    }
  }
  $Host.UI.WriteErrorLine(("Remove-VxPackage.ps1 needs Windows PowerShell 5.1: the Appx module " +
    "(Remove-AppxPackage) does not load in PowerShell $($PSVersionTable.PSVersion). Run it as:`n  $line"))
  exit 1
}

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

function Test-Elevated {
  $principal = New-Object Security.Principal.WindowsPrincipal ([Security.Principal.WindowsIdentity]::GetCurrent())
  return $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)
}

# Explorer started from an elevated process would run the whole desktop with administrator rights.
function Restart-Explorer {
  if (Test-Elevated) {
    Write-Warning ("Explorer not restarted from this elevated prompt (it would then run with administrator " +
      "rights): restart 'Windows Explorer' in Task Manager, or sign out and in again.")
    return
  }
  $session = (Get-Process -Id $PID).SessionId
  Get-Process -Name explorer -ErrorAction SilentlyContinue |
    Where-Object { $_.SessionId -eq $session } | Stop-Process -Force
  Start-Sleep -Seconds 2
  # Windows may restart the shell by itself; a second start would only open a window.
  if (-not (Get-Process -Name explorer -ErrorAction SilentlyContinue | Where-Object { $_.SessionId -eq $session })) {
    Start-Process explorer.exe
  }
}

$packages = @(Get-AppxPackage -Name $Name | Where-Object { $_.Name -eq $Name })
if ($packages.Count -eq 0) {
  Write-Host "No package $Name is installed for this user; nothing to remove."
  exit 0
}
foreach ($package in $packages) {
  Write-Host "> Remove-AppxPackage -Package $($package.PackageFullName)"
  Remove-AppxPackage -Package $package.PackageFullName
}
if (@(Get-AppxPackage -Name $Name | Where-Object { $_.Name -eq $Name }).Count -ne 0) {
  throw "the package $Name is still installed"
}

if ($RestartExplorer) { Restart-Explorer }
Write-Host "Removed $Name."
