<#
.SYNOPSIS
  Removes the Vaultrix Files sparse package that Add-VxPackage.ps1 added, for the current user.

.DESCRIPTION
  Runs in Windows PowerShell 5.1, where the Appx module works:
    powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\scripts\windows\Remove-VxPackage.ps1
  Only the package goes: VxFiles.exe, VxShell64.dll and the classic handler's registration
  (regsvr32 or the MSI package) stay as they are, and so do the logos Add-VxPackage.ps1 put
  into the install folder's Assets folder and the signing certificate.
  VxPackageCommon.ps1, beside the script, holds what the two scripts share.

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

. (Join-Path $PSScriptRoot 'VxPackageCommon.ps1')
Assert-WindowsPowerShell $PSCommandPath $PSBoundParameters 'Remove-AppxPackage'

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

$packages = @(Get-VxPackageRegistration $Name)
if ($packages.Count -eq 0) {
  Write-Host "No package $Name is installed for this user; nothing to remove."
  exit 0
}
foreach ($package in $packages) {
  Write-Host "> Remove-AppxPackage -Package $($package.PackageFullName)"
  Remove-AppxPackage -Package $package.PackageFullName
}
if (@(Get-VxPackageRegistration $Name).Count -ne 0) {
  throw "the package $Name is still installed"
}

if ($RestartExplorer) { Restart-Explorer }
Write-Host "Removed $Name."
