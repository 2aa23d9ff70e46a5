<#
.SYNOPSIS
  Removes the Vaultrix Files sparse package that Add-VxPackage.ps1 added, for the current user.

.DESCRIPTION
  Only the package goes: VxFiles.exe, VxShell64.dll and the classic handler's registration
  (regsvr32) stay as they are, and so do the logos Add-VxPackage.ps1 put into the install
  folder's Assets folder and the signing certificate.

.PARAMETER Name
  The package's identity name (CMake cache variable VX_PACKAGE_NAME).

.PARAMETER RestartExplorer
  Restarts Explorer afterwards, so that its menu drops the entry at once.
#>
[CmdletBinding()]
param(
  [string] $Name = 'Norwend.VaultrixFiles',
  [switch] $RestartExplorer
)

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

$packages = @(Get-AppxPackage -Name $Name)
if ($packages.Count -eq 0) {
  Write-Host "No package $Name is installed for this user; nothing to remove."
  exit 0
}
foreach ($package in $packages) {
  Write-Host "> Remove-AppxPackage -Package $($package.PackageFullName)"
  Remove-AppxPackage -Package $package.PackageFullName
}
if (@(Get-AppxPackage -Name $Name).Count -ne 0) { throw "the package $Name is still installed" }

if ($RestartExplorer) {
  Get-Process -Name explorer -ErrorAction SilentlyContinue | Stop-Process -Force
  Start-Process explorer.exe
}
Write-Host "Removed $Name."
