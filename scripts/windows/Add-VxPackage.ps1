<#
.SYNOPSIS
  Packs, signs and adds the Vaultrix Files sparse package, which puts "Process with Vaultrix
  Files" at the top of the Windows 11 context menu.

.DESCRIPTION
  The package holds no program files: it gives the installed VxFiles.exe and VxShell64.dll
  (the external location, -InstallFolder) package identity. Steps:
    1. reads the build's AppxManifest.xml (publisher, name, the DLL its COM class names) and
       checks that InstallFolder holds VxFiles.exe and that DLL;
    2. stages the manifest and its logos in a temporary folder and packs it with
       MakeAppx pack /nv (no content to validate: the files are outside the package);
    3. signs it with SignTool and a certificate of the current user's store whose subject
       is the manifest's publisher;
    4. adds it with Add-AppxPackage -ExternalLocation InstallFolder.
  Remove-VxPackage.ps1 removes it again.

  A self-signed certificate for testing (once; the second step needs an elevated prompt):
    $cert = New-SelfSignedCertificate -Type Custom -Subject "CN=Norwend" `
              -KeyUsage DigitalSignature -FriendlyName "Vaultrix Files test signing" `
              -CertStoreLocation Cert:\CurrentUser\My `
              -TextExtension @("2.5.29.37={text}1.3.6.1.5.5.7.3.3", "2.5.29.19={text}")
    Export-Certificate -Cert $cert -FilePath VaultrixTest.cer
    Import-Certificate -FilePath VaultrixTest.cer -CertStoreLocation Cert:\LocalMachine\TrustedPeople
    $cert.Thumbprint     # for -CertificateThumbprint
  The subject must equal the manifest's Publisher (CMake cache variable VX_PACKAGE_PUBLISHER,
  "CN=Norwend" by default). Windows adds only packages signed by a certificate it trusts;
  remove the test certificate from both stores when done.

.PARAMETER ManifestPath
  The generated manifest: shell\AppxManifest.xml in the build folder.

.PARAMETER InstallFolder
  The folder that holds VxFiles.exe and VxShell64.dll.

.PARAMETER CertificateThumbprint
  The signing certificate in Cert:\CurrentUser\My (its private key stays in the store).

.PARAMETER TimestampUrl
  An RFC 3161 time-stamp server for SignTool /tr; none by default (a test signature).

.PARAMETER OutputPath
  Where the signed package is written (default: VaultrixFiles.msix in the temporary folder).

.PARAMETER RestartExplorer
  Restarts Explorer afterwards, so that its menu picks the package up at once.

.EXAMPLE
  .\Add-VxPackage.ps1 -ManifestPath .\build\win64\shell\AppxManifest.xml `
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

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

# MakeAppx and SignTool: on the PATH, else from the newest Windows 10/11 SDK.
function Find-SdkTool([string] $Name) {
  $onPath = Get-Command $Name -CommandType Application -ErrorAction SilentlyContinue | Select-Object -First 1
  if ($onPath) { return $onPath.Source }
  $kits = Join-Path ${env:ProgramFiles(x86)} 'Windows Kits\10\bin'
  if (Test-Path $kits) {
    $found = Get-ChildItem $kits -Directory |
      Where-Object { $_.Name -match '^\d+(\.\d+){3}$' } |
      Sort-Object { [version] $_.Name } -Descending |
      ForEach-Object { Join-Path $_.FullName "x64\$Name" } |
      Where-Object { Test-Path $_ } |
      Select-Object -First 1
    if ($found) { return $found }
  }
  throw "$Name not found: install the Windows SDK or put its bin\<version>\x64 folder on the PATH"
}

# Runs a tool of the SDK and stops on a failure; native programs do not throw.
function Invoke-Tool([string] $Tool, [string[]] $Arguments) {
  Write-Host "> $(Split-Path $Tool -Leaf) $($Arguments -join ' ')"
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

$ManifestPath = (Resolve-Path -LiteralPath $ManifestPath).Path
$InstallFolder = (Resolve-Path -LiteralPath $InstallFolder).Path

[xml] $manifest = Get-Content -LiteralPath $ManifestPath -Raw
$ns = New-Object System.Xml.XmlNamespaceManager $manifest.NameTable
$ns.AddNamespace('m', 'http://schemas.microsoft.com/appx/manifest/foundation/windows10')
$ns.AddNamespace('com', 'http://schemas.microsoft.com/appx/manifest/com/windows10')
$identity = $manifest.SelectSingleNode('/m:Package/m:Identity', $ns)
$application = $manifest.SelectSingleNode('/m:Package/m:Applications/m:Application', $ns)
$class = $manifest.SelectSingleNode('//com:Class', $ns)
if (-not $identity -or -not $application -or -not $class) { throw "$ManifestPath is not the Vaultrix Files package manifest" }

foreach ($file in @($application.Executable, $class.Path)) {
  if (-not (Test-Path -LiteralPath (Join-Path $InstallFolder $file) -PathType Leaf)) {
    throw "$InstallFolder holds no $file; the package names it"
  }
}

$certificate = Get-Item -LiteralPath "Cert:\CurrentUser\My\$CertificateThumbprint" -ErrorAction SilentlyContinue
if (-not $certificate) { throw "no certificate $CertificateThumbprint in Cert:\CurrentUser\My" }
# SignTool refuses a package whose publisher is not the signer, with a less helpful message.
if ($certificate.Subject -ne $identity.Publisher) {
  throw "the certificate's subject '$($certificate.Subject)' is not the manifest's publisher '$($identity.Publisher)'"
}

$makeAppx = Find-SdkTool 'MakeAppx.exe'
$signTool = Find-SdkTool 'SignTool.exe'

$stage = Join-Path ([IO.Path]::GetTempPath()) ("VaultrixFiles-package-" + [guid]::NewGuid())
New-Item -ItemType Directory -Path (Join-Path $stage 'Assets') | Out-Null
try {
  Copy-Item -LiteralPath $ManifestPath -Destination (Join-Path $stage 'AppxManifest.xml')
  $program = Join-Path $InstallFolder $application.Executable
  $logos = @{ 'StoreLogo.png' = 50; 'Square150x150Logo.png' = 150; 'Square44x44Logo.png' = 44 }
  # The logos go into the package and beside the program: the external location is where
  # Windows looks for what the package does not hold.
  New-Item -ItemType Directory -Force -Path (Join-Path $InstallFolder 'Assets') | Out-Null
  foreach ($name in $logos.Keys) {
    $logo = Join-Path $stage "Assets\$name"
    New-Logo $logo $logos[$name] $program
    Copy-Item -LiteralPath $logo -Destination (Join-Path $InstallFolder "Assets\$name") -Force
  }

  Invoke-Tool $makeAppx @('pack', '/d', $stage, '/p', $OutputPath, '/nv', '/o')
  $sign = @('sign', '/fd', 'SHA256', '/s', 'My', '/sha1', $CertificateThumbprint)
  if ($TimestampUrl) { $sign += @('/tr', $TimestampUrl, '/td', 'SHA256') }
  Invoke-Tool $signTool ($sign + @($OutputPath))
} finally {
  Remove-Item -LiteralPath $stage -Recurse -Force -ErrorAction SilentlyContinue
}

Write-Host "> Add-AppxPackage -Path $OutputPath -ExternalLocation $InstallFolder"
Add-AppxPackage -Path $OutputPath -ExternalLocation $InstallFolder
Get-AppxPackage -Name $identity.Name | Format-List Name, Version, Publisher, InstallLocation, Status

if ($RestartExplorer) {
  Get-Process -Name explorer -ErrorAction SilentlyContinue | Stop-Process -Force
  Start-Process explorer.exe
}
Write-Host "Added. Right-click a file or folder in Explorer: 'Process with Vaultrix Files' is at the top of the menu."
