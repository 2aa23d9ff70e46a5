# Shared by Add-VxPackage.ps1 and Remove-VxPackage.ps1, which dot-source it first, before
# anything that needs the Appx module. Definitions only: it must load in any edition.

# PowerShell 6 and later fail to load the Appx module; say how to run the script instead of
# failing halfway with "Operation is not supported on this platform". ScriptPath and
# BoundParameters are the caller's $PSCommandPath and $PSBoundParameters; Cmdlet names the
# Appx cmdlet the script needs. Ends the script (exit code 1) outside Windows PowerShell.
function Assert-WindowsPowerShell([string] $ScriptPath, [System.Collections.IDictionary] $BoundParameters, [string] $Cmdlet) {
  if ($PSVersionTable.PSEdition -eq 'Desktop') { return }
  $line = "powershell.exe -NoProfile -ExecutionPolicy Bypass -File `"$ScriptPath`""
  foreach ($bound in $BoundParameters.GetEnumerator()) {
    if ($bound.Value -is [System.Management.Automation.SwitchParameter]) {
      if ($bound.Value.IsPresent) { $line += " -$($bound.Key)" }
    } else {
      $line += " -$($bound.Key) `"$($bound.Value)`""
    }
  }
  $Host.UI.WriteErrorLine(("$(Split-Path $ScriptPath -Leaf) needs Windows PowerShell 5.1: the Appx module " +
    "($Cmdlet) does not load in PowerShell $($PSVersionTable.PSVersion). Run it as:`n  $line"))
  exit 1
}

function Test-Elevated {
  $principal = New-Object Security.Principal.WindowsPrincipal ([Security.Principal.WindowsIdentity]::GetCurrent())
  return $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)
}

# The current user's registrations of the package of exactly this name (Get-AppxPackage -Name
# takes wildcards). Callers wrap the call in @(): one registration comes out as no array.
function Get-VxPackageRegistration([string] $Name) {
  Get-AppxPackage -Name $Name | Where-Object { $_.Name -eq $Name }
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
