<#
.SYNOPSIS
  Packs, signs and adds the Vaultrix Files sparse package, which puts "Process with Vaultrix
  Files" at the top of the Windows 11 context menu.

.DESCRIPTION
  Runs in Windows PowerShell 5.1 (powershell.exe), where the Appx module works; PowerShell 7
  (pwsh.exe) cannot load that module, and the script stops there and prints the command line
  to use instead:
    powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\scripts\windows\Add-VxPackage.ps1 ...
  (-ExecutionPolicy Bypass holds for that one process; Windows clients run no scripts by default.)

  The package holds no program files: it gives the installed VxFiles.exe and VxShell64.dll
  (the external location, -InstallFolder) package identity. Steps:
    1. reads the build's AppxManifest.xml (publisher, name, the DLL its COM class names) and
       checks that InstallFolder holds VxFiles.exe and that DLL;
    2. checks the signing certificate: in Cert:\CurrentUser\My with its private key, in date,
       its subject the manifest's publisher, and trusted on this machine (its thumbprint in
       Cert:\CurrentUser\TrustedPeople or Cert:\LocalMachine\TrustedPeople, or a chain to a
       root of the machine); otherwise it stops and prints the commands that trust it;
    3. stages the manifest and three logos made from the program's icon, and puts the logos
       into InstallFolder\Assets too (Windows resolves the manifest's logo paths in the external
       location). Writing there needs an elevated prompt when InstallFolder is below Program
       Files; logos already there and unchanged are not written again;
    4. packs the stage with MakeAppx pack /nv (no content to validate: the files are outside
       the package) and signs it with SignTool (by thumbprint; no password anywhere);
    5. removes a registration of the same package name for the current user (Windows refuses
       to add a version that is already registered), then adds the package with
       Add-AppxPackage -ExternalLocation InstallFolder, for the account that runs the script.
  Remove-VxPackage.ps1 removes it again.
  VxPackageCommon.ps1, beside the script, holds what the two scripts share.

  A self-signed certificate for testing (once, no elevation needed):
    $cert = New-SelfSignedCertificate -Type Custom -Subject "CN=Norwend" `
              -KeyUsage DigitalSignature -FriendlyName "Vaultrix Files test signing" `
              -CertStoreLocation Cert:\CurrentUser\My `
              -TextExtension @("2.5.29.37={text}1.3.6.1.5.5.7.3.3", "2.5.29.19={text}")
    Export-Certificate -Cert $cert -FilePath VaultrixTest.cer
    Import-Certificate -FilePath VaultrixTest.cer -CertStoreLocation Cert:\CurrentUser\TrustedPeople
    $cert.Thumbprint     # for -CertificateThumbprint
  The subject must equal the manifest's Publisher (CMake cache variable VX_PACKAGE_PUBLISHER,
  "CN=Norwend" by default). To trust it for every account of the machine, import it into
  Cert:\LocalMachine\TrustedPeople instead, from an elevated prompt. Remove the test
  certificate from the stores when done.

.PARAMETER ManifestPath
  The generated manifest: shell\AppxManifest.xml in the build folder (build\arm64 for Windows on
  ARM64: its manifest names the arm64 architecture and VxShellA64.dll).

.PARAMETER InstallFolder
  The folder that holds VxFiles.exe and the manifest's DLL (VxShell64.dll, or VxShellA64.dll).

.PARAMETER CertificateThumbprint
  The signing certificate in Cert:\CurrentUser\My (its private key stays in the store).
  Spaces, as the certificate dialog shows them, may stay in.

.PARAMETER TimestampUrl
  An RFC 3161 time-stamp server for SignTool /tr; none by default (a test signature).

.PARAMETER OutputPath
  Where the signed package is written (default: VaultrixFiles.msix in the temporary folder).

.PARAMETER RestartExplorer
  Restarts Explorer afterwards, so that its menu picks the package up at once. Not from an
  elevated prompt: Explorer would then run with administrator rights.

.EXAMPLE
  powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\scripts\windows\Add-VxPackage.ps1 `
      -ManifestPath .\build\win64\shell\AppxManifest.xml `
      -InstallFolder "C:\Program Files\Vaultrix Files" -CertificateThumbprint 0123...CDEF
#>
[CmdletBinding()]
param(
  [Parameter(Mandatory)] [string] $ManifestPath,
  [Parameter(Mandatory)] [string] $InstallFolder,
  [Parameter(Mandatory)] [string] $CertificateThumbprint,
  [string] $TimestampUrl,
  [string] $OutputPath = (Join-Path ([IO.Path]::GetTempPath()) 'VaultrixFiles.msix'),
  [switch] $RestartExplorer
)

. (Join-Path $PSScriptRoot 'VxPackageCommon.ps1')
Assert-WindowsPowerShell $PSCommandPath $PSBoundParameters 'Add-AppxPackage'

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

function Test-UnderProgramFiles([string] $Path) {
  $full = [IO.Path]::GetFullPath($Path).TrimEnd('\') + '\'
  foreach ($root in @($env:ProgramFiles, ${env:ProgramFiles(x86)}, $env:ProgramW6432)) {
    if ($root -and $full.StartsWith($root.TrimEnd('\') + '\', [StringComparison]::OrdinalIgnoreCase)) { return $true }
  }
  return $false
}

# MakeAppx and SignTool: on the PATH, else from the newest Windows 10/11 SDK.
function Find-SdkTool([string] $Name) {
  $onPath = Get-Command $Name -CommandType Application -ErrorAction SilentlyContinue | Select-Object -First 1
  if ($onPath) { return $onPath.Path }
  $kits = Join-Path ${env:ProgramFiles(x86)} 'Windows Kits\10'
  $bin = Join-Path $kits 'bin'
  if (Test-Path -LiteralPath $bin) {
    $found = Get-ChildItem -LiteralPath $bin -Directory |
      Where-Object { $_.Name -match '^\d+(\.\d+){3}$' } |
      Sort-Object { [version] $_.Name } -Descending |
      ForEach-Object { Join-Path $_.FullName "x64\$Name" } |
      Where-Object { Test-Path -LiteralPath $_ } |
      Select-Object -First 1
    if ($found) { return $found }
  }
  $certKit = Join-Path $kits "App Certification Kit\$Name"
  if (Test-Path -LiteralPath $certKit) { return $certKit }
  throw "$Name not found: install the Windows SDK or put its bin\<version>\x64 folder on the PATH"
}

# Runs a tool of the SDK and stops on a failure; native programs do not throw, so the exit code
# decides (under 'Stop', Windows PowerShell can turn a redirected stderr line into a failure).
function Invoke-Tool([string] $Tool, [string[]] $Arguments) {
  Write-Host "> $(Split-Path $Tool -Leaf) $($Arguments -join ' ')"
  $ErrorActionPreference = 'Continue'
  & $Tool @Arguments
  if ($LASTEXITCODE -ne 0) { throw "$(Split-Path $Tool -Leaf) failed (exit code $LASTEXITCODE)" }
}

# A plain square logo of Size pixels with the program's icon in it, as a PNG.
function New-Logo([string] $Path, [int] $Size, [string] $Program) {
  Add-Type -AssemblyName System.Drawing
  $bitmap = New-Object System.Drawing.Bitmap $Size, $Size
  $graphics = [System.Drawing.Graphics]::FromImage($bitmap)
  try {
    $graphics.Clear([System.Drawing.Color]::Transparent)
    $graphics.InterpolationMode = [System.Drawing.Drawing2D.InterpolationMode]::HighQualityBicubic
    $icon = [System.Drawing.Icon]::ExtractAssociatedIcon($Program)
    if ($icon) { $graphics.DrawImage($icon.ToBitmap(), 0, 0, $Size, $Size) }
    $bitmap.Save($Path, [System.Drawing.Imaging.ImageFormat]::Png)
  } finally {
    $graphics.Dispose()
    $bitmap.Dispose()
  }
}

# Where Windows finds the signer trusted: the thumbprint in TrustedPeople (a test certificate),
# or a chain to a root of the machine (a bought one). $null when neither holds.
function Get-SignerTrust([System.Security.Cryptography.X509Certificates.X509Certificate2] $Certificate) {
  foreach ($store in 'Cert:\CurrentUser\TrustedPeople', 'Cert:\LocalMachine\TrustedPeople') {
    if (Test-Path -LiteralPath "$store\$($Certificate.Thumbprint)") { return $store }
  }
  $chain = New-Object System.Security.Cryptography.X509Certificates.X509Chain
  # Trust is the question here, not revocation, which may need the network.
  $chain.ChainPolicy.RevocationMode = [System.Security.Cryptography.X509Certificates.X509RevocationMode]::NoCheck
  try {
    if ($chain.Build($Certificate)) {
      $root = $chain.ChainElements[$chain.ChainElements.Count - 1].Certificate.Thumbprint
      # Only the machine's roots count; a root in the user's own Root store is not relied on.
      foreach ($store in 'Cert:\LocalMachine\Root', 'Cert:\LocalMachine\AuthRoot') {
        if (Test-Path -LiteralPath "$store\$root") { return "a chain to $store" }
      }
    }
  } finally {
    $chain.Reset()
  }
  return $null
}

$thumbprint = ($CertificateThumbprint -replace '[\s\u200E\u200F]', '').ToUpperInvariant()
if ($thumbprint -notmatch '^[0-9A-F]{40}$') {
  throw "-CertificateThumbprint '$CertificateThumbprint' is not a thumbprint (40 hexadecimal digits, as `$cert.Thumbprint prints it)"
}

$ManifestPath = (Resolve-Path -LiteralPath $ManifestPath).Path
$InstallFolder = (Resolve-Path -LiteralPath $InstallFolder).Path
# Native tools resolve relative paths against the process's folder, not PowerShell's location.
$OutputPath = $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($OutputPath)

# Load() honours the file's own encoding declaration.
$manifest = New-Object System.Xml.XmlDocument
$manifest.Load($ManifestPath)
$ns = New-Object System.Xml.XmlNamespaceManager $manifest.NameTable
$ns.AddNamespace('m', 'http://schemas.microsoft.com/appx/manifest/foundation/windows10')
$ns.AddNamespace('com', 'http://schemas.microsoft.com/appx/manifest/com/windows10')
$identity = $manifest.SelectSingleNode('/m:Package/m:Identity', $ns)
$application = $manifest.SelectSingleNode('/m:Package/m:Applications/m:Application', $ns)
$class = $manifest.SelectSingleNode('//com:Class', $ns)
if (-not $identity -or -not $application -or -not $class) { throw "$ManifestPath is not the Vaultrix Files package manifest" }
$packageName = $identity.GetAttribute('Name')
$publisher = $identity.GetAttribute('Publisher')
$program = $application.GetAttribute('Executable')
$server = $class.GetAttribute('Path')
if (-not $packageName -or -not $publisher -or -not $program -or -not $server) {
  throw "$ManifestPath lacks the package name, publisher, program or COM server"
}

foreach ($file in @($program, $server)) {
  if (-not (Test-Path -LiteralPath (Join-Path $InstallFolder $file) -PathType Leaf)) {
    throw "$InstallFolder holds no $file; the package names it"
  }
}

$certificate = Get-Item -LiteralPath "Cert:\CurrentUser\My\$thumbprint" -ErrorAction SilentlyContinue
if (-not $certificate) { throw "no certificate $thumbprint in Cert:\CurrentUser\My" }
if (-not $certificate.HasPrivateKey) {
  throw "the certificate $thumbprint in Cert:\CurrentUser\My has no private key: import its .pfx there (Import-PfxCertificate)"
}
$now = Get-Date
if ($certificate.NotAfter -lt $now -or $certificate.NotBefore -gt $now) {
  throw "the certificate $thumbprint is valid from $($certificate.NotBefore) to $($certificate.NotAfter) only"
}
# SignTool refuses a package whose publisher is not exactly the signer's subject, with a less helpful message.
if ($certificate.Subject -ne $publisher) {
  throw "the certificate's subject '$($certificate.Subject)' is not the manifest's publisher '$publisher'"
}
# Without this, Add-AppxPackage fails only at the end, with 0x800B0109 (CERT_E_UNTRUSTEDROOT).
$trust = Get-SignerTrust $certificate
if (-not $trust) {
  throw @"
Windows does not trust the signing certificate $thumbprint ($publisher) on this machine, so
Add-AppxPackage would refuse the package (0x800B0109). Trust it for your account (no elevation needed):
  Export-Certificate -Cert Cert:\CurrentUser\My\$thumbprint -FilePath "`$env:TEMP\VaultrixFiles-signer.cer"
  Import-Certificate -FilePath "`$env:TEMP\VaultrixFiles-signer.cer" -CertStoreLocation Cert:\CurrentUser\TrustedPeople
or, from an elevated prompt, for every account: -CertStoreLocation Cert:\LocalMachine\TrustedPeople.
Then run this script again. Trust only a certificate whose private key is yours.
"@
}
Write-Host "Signing certificate $thumbprint ($publisher), trusted through $trust."

$makeAppx = Find-SdkTool 'MakeAppx.exe'
$signTool = Find-SdkTool 'SignTool.exe'

$stage = Join-Path ([IO.Path]::GetTempPath()) ("VaultrixFiles-package-" + [guid]::NewGuid())
New-Item -ItemType Directory -Path (Join-Path $stage 'Assets') | Out-Null
try {
  Copy-Item -LiteralPath $ManifestPath -Destination (Join-Path $stage 'AppxManifest.xml')
  $programPath = Join-Path $InstallFolder $program
  $logos = @{ 'StoreLogo.png' = 50; 'Square150x150Logo.png' = 150; 'Square44x44Logo.png' = 44 }
  foreach ($name in $logos.Keys) { New-Logo (Join-Path $stage "Assets\$name") $logos[$name] $programPath }

  # The logos go into the package and beside the program: the external location is where
  # Windows looks for what the package does not hold.
  $assets = Join-Path $InstallFolder 'Assets'
  $changed = @($logos.Keys | Where-Object {
    $target = Join-Path $assets $_
    -not (Test-Path -LiteralPath $target -PathType Leaf) -or
      (Get-FileHash -LiteralPath $target).Hash -ne (Get-FileHash -LiteralPath (Join-Path $stage "Assets\$_")).Hash
  })
  if ($changed.Count -gt 0) {
    $elevate = "Open PowerShell with 'Run as administrator' and run the same command again. The package is " +
      "added for the account that runs the script, elevated or not. If the menu is for another (standard) " +
      "account, run it elevated once (that puts the logos in place), then again in that account without " +
      "elevation: logos already in place are not written again."
    if ((Test-UnderProgramFiles $assets) -and -not (Test-Elevated)) {
      throw "$assets is below Program Files: writing the package's logos there needs administrator rights. $elevate"
    }
    try {
      New-Item -ItemType Directory -Force -Path $assets | Out-Null
      $probe = [IO.FileStream]::new((Join-Path $assets ('.write-test-' + [guid]::NewGuid())),
        [IO.FileMode]::CreateNew, [IO.FileAccess]::Write, [IO.FileShare]::None, 1, [IO.FileOptions]::DeleteOnClose)
      $probe.Dispose()
    } catch {
      throw "cannot write the package's logos into $assets ($($_.Exception.Message)). $elevate"
    }
    foreach ($name in $changed) {
      Copy-Item -LiteralPath (Join-Path $stage "Assets\$name") -Destination (Join-Path $assets $name) -Force
    }
  }

  New-Item -ItemType Directory -Force -Path (Split-Path $OutputPath -Parent) | Out-Null
  Invoke-Tool $makeAppx @('pack', '/d', $stage, '/p', $OutputPath, '/nv', '/o')
  $sign = @('sign', '/fd', 'SHA256', '/s', 'My', '/sha1', $thumbprint)
  if ($TimestampUrl) { $sign += @('/tr', $TimestampUrl, '/td', 'SHA256') }
  Invoke-Tool $signTool ($sign + @($OutputPath))
} finally {
  Remove-Item -LiteralPath $stage -Recurse -Force -ErrorAction SilentlyContinue
}

# Windows does not add a version of the package that is already registered, and the version is the
# project's, so a second run removes the earlier registration first.
$removed = $false
foreach ($old in @(Get-VxPackageRegistration $packageName)) {
  Write-Host "> Remove-AppxPackage -Package $($old.PackageFullName)"
  Remove-AppxPackage -Package $old.PackageFullName
  $removed = $true
}

Write-Host "> Add-AppxPackage -Path $OutputPath -ExternalLocation $InstallFolder"
try {
  Add-AppxPackage -Path $OutputPath -ExternalLocation $InstallFolder
} catch {
  $why = $_.Exception.Message
  $hint = ''
  if ($why -match '0x80073CFB') {
    $hint = " Another account of this machine may hold this version with other contents: remove it there, or " +
      "from an elevated prompt: Get-AppxPackage -AllUsers -Name $packageName | Remove-AppxPackage -AllUsers"
  } elseif ($why -match '0x800B0109|0x800B010A') {
    $hint = " Windows does not trust the signing certificate: import it into Cert:\CurrentUser\TrustedPeople."
  }
  if ($removed) { $hint += " The earlier registration was removed; run this script again once the cause is fixed." }
  throw "Add-AppxPackage failed: $why$hint"
}
$added = @(Get-VxPackageRegistration $packageName)
if ($added.Count -eq 0) { throw "Add-AppxPackage reported success, but no package $packageName is registered" }
$added | Format-List Name, Version, Publisher, PackageFullName, InstallLocation, Status

if ($RestartExplorer) { Restart-Explorer }
Write-Host "Added. Right-click a file or folder in Explorer: 'Process with Vaultrix Files' is at the top of the menu."
