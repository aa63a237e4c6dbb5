import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { bridgeToken } from './bridge/token';
import { invoke } from './bridge/invoke';
import { languageFromQuery, setLanguage } from './state/texts';
import { createVaultSetup } from './state/vaultSetup';
import { App, type WindowKind } from './views/App';
import './views/app.css';

// Take the token out of the address bar before anything else can see or log it.
bridgeToken();

const query = new URLSearchParams(window.location.search);
const language = languageFromQuery(window.location.search);
setLanguage(language);
document.documentElement.lang = language;

const windowKind: WindowKind = query.get('window') === 'floating' ? 'floating' : 'main';
const root = document.getElementById('root');
if (root === null) throw new Error('index.html lacks #root');

createRoot(root).render(
  <StrictMode>
    <App windowKind={windowKind} invoke={invoke} vaultSetup={createVaultSetup(invoke)} />
  </StrictMode>,
);
